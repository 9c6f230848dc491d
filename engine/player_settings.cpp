// The user's choices start with every channel audible and songs looping.
#include "engine/player_settings.h"

PlayerSettings playerSettings = {{0, 0, 0, 0}, 0};
