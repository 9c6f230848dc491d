// Without module resources the drum files are compiled into the program;
// the ids are those of the "WAVE" resources on Windows.
#include "platform/drum_resources.h"

#include "resources/embedded_drums.h"
#include "resources/resource_ids.h"

bool findDrumResource(void* module, int id, const uint8_t** data, size_t* size) {
    (void)module;
    switch (id) {
    case IDW_KICK:
        *data = embeddedKickWav;
        *size = embeddedKickWavSize;
        return true;
    case IDW_SNARE:
        *data = embeddedSnareWav;
        *size = embeddedSnareWavSize;
        return true;
    case IDW_TOM:
        *data = embeddedTomWav;
        *size = embeddedTomWavSize;
        return true;
    default:
        return false;
    }
}
