#pragma once
// Identifiers shared by the resource script and the code that uses its
// resources. Plain preprocessor numbers, so the resource compiler reads them.

// The configuration dialog and its controls.
#define IDD_CONFIG 1
#define IDC_MUTE_A 400      /* mute check boxes, 400 + channel index */
#define IDC_MUTE_B 401
#define IDC_MUTE_BASS 402
#define IDC_MUTE_DRUMS 403
#define IDC_PLAY_ONCE 300
#define IDC_LOOP_FOREVER 301

// The drum samples, resources of type "WAVE": id = drum slot + 1.
#define IDW_KICK 1
#define IDW_SNARE 8
#define IDW_TOM 13
