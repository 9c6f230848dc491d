#pragma once
// Identifiers and captions shared by the resource script, the plug-in that
// uses its resources and the test host that drives its dialog as a user
// would. Plain preprocessor numbers and strings, so that the resource
// compiler reads them.

// The configuration dialog and its controls.
#define IDD_CONFIG 1
#define CONFIG_DIALOG_CAPTION "PLK Config"
#define IDC_MUTE_A 400      /* mute check boxes, 400 + channel index */
#define IDC_MUTE_B 401
#define IDC_MUTE_BASS 402
#define IDC_MUTE_DRUMS 403
#define IDC_PLAY_ONCE 300
#define IDC_LOOP_FOREVER 301
// The mute check boxes are captioned with the channels' names.
#define CAPTION_MUTE_A "A"
#define CAPTION_MUTE_B "B"
#define CAPTION_MUTE_BASS "Bass"
#define CAPTION_MUTE_DRUMS "Drums"
#define CAPTION_PLAY_ONCE "Play Once"
#define CAPTION_LOOP_FOREVER "Loop Indefinitely"

// The drum samples, resources of type "WAVE": id = drum slot + 1.
#define IDW_KICK 1
#define IDW_SNARE 8
#define IDW_TOM 13
