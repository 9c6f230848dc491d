// plkhost PLUGIN dialog-info [--infobox]: the configuration dialog as it
// stands at run time, its controls in template order, with positions
// converted back to dialog units; and the DLL's resources.
#include <cstdio>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tools/plkhost/commands.h"
#include "tools/plkhost/config_driver.h"
#include "tools/plkhost/host_options.h"
#include "tools/plkhost/host_run.h"
#include "tools/plkhost/host_state.h"

namespace {

// Opens the dialog, reports what the window functions tell about it and its controls, and closes
// it with Cancel. Pixels become dialog units in two steps: the dialog's base units are measured
// once, then a search finds the unit count that maps onto each pixel value. The ControlWalk passed
// through the enumeration carries those base units and the running number used in each control's
// report names. Resources are looked up in the loaded module, not in the dialog, so they are
// reported even when no dialog is found.
struct DialogUnits {
    int baseX;
    int baseY;
};

DialogUnits dialogUnits(HWND dialog) {
    // A base unit is 4 horizontal or 8 vertical dialog units, so the mapped right and bottom are
    // the base width and height in pixels.
    RECT unit = {0, 0, 4, 8};
    MapDialogRect(dialog, &unit);
    return {unit.right, unit.bottom};
}

// The dialog-unit value that maps onto `pixels`, or -1 when none does.
int toDialogUnits(int pixels, int base, int divisor) {
    // MulDiv rounds, so the search repeats the forward mapping instead of dividing back. With base
    // 6 and divisor 4, 3 units give 4.5, rounded to 5: 5 pixels return 3, while 4 pixels match
    // nothing and return -1. Negative pixels match nothing either.
    for (int units = 0; units <= 2000; ++units) {
        if (MulDiv(units, base, divisor) == pixels) {
            return units;
        }
    }
    return -1;
}

std::string hex(unsigned long value) {
    char text[16];
    // The 0x prefix, eight digits and the terminator take 11 of the 16 bytes.
    std::snprintf(text, sizeof text, "0x%08lX", value);
    return text;
}

// Position and size are mapped each on its own, as the dialog manager
// places a control from its template.
std::string rectInUnits(const RECT& r, const DialogUnits& units) {
    const int left = toDialogUnits(r.left, units.baseX, 4);
    const int top = toDialogUnits(r.top, units.baseY, 8);
    const int width = toDialogUnits(r.right - r.left, units.baseX, 4);
    const int height = toDialogUnits(r.bottom - r.top, units.baseY, 8);
    // One value without a match rejects the whole rectangle, as happens for a control that begins
    // left of or above the client area.
    if (left < 0 || top < 0 || width < 0 || height < 0) {
        return "unmapped";
    }
    return std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(width) + "," +
           std::to_string(height);
}

struct ControlWalk {
    HWND dialog;
    DialogUnits units;
    int count;
};

BOOL CALLBACK reportControl(HWND control, LPARAM context) {
    ControlWalk* walk = reinterpret_cast<ControlWalk*>(context);
    // EnumChildWindows also visits the children of controls. Only direct children of the dialog
    // are counted, so the numbers have no gaps.
    if (GetParent(control) != walk->dialog) {
        return TRUE;
    }
    walk->count += 1;
    // Both buffers start empty, so a control without text is reported with an empty string.
    char className[64] = "";
    char text[256] = "";
    GetClassNameA(control, className, sizeof className);
    GetWindowTextA(control, text, sizeof text);
    RECT r;
    GetWindowRect(control, &r);
    // A null source window means screen coordinates, and the count of 2 converts the rectangle's
    // two corners, giving a position within the dialog's client area.
    MapWindowPoints(nullptr, walk->dialog, reinterpret_cast<POINT*>(&r), 2);
    // A template holds a control id in 16 bits, so -1, the usual id of static text, can come back
    // as 65535; the cast to short makes it -1 again.
    const int id = static_cast<int>(static_cast<short>(GetDlgCtrlID(control)));
    const std::string prefix = "control_" + std::to_string(walk->count) + "_";
    report(prefix + "id", id);
    report(prefix + "class", className);
    report(prefix + "text", text);
    report(prefix + "style", hex(static_cast<unsigned long>(GetWindowLongA(control, GWL_STYLE))));
    report(prefix + "rect", rectInUnits(r, walk->units));
    return TRUE;
}

void reportTabOrder(HWND dialog) {
    std::string order;
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    HWND item = first;
    // Tab order is a ring, so the walk ends when the first control comes round again. The guard
    // stops it after 32 steps if that control never returns.
    for (int guard = 0; item != nullptr && guard < 32; ++guard) {
        order += (order.empty() ? "" : ",") + std::to_string(static_cast<short>(GetDlgCtrlID(item)));
        item = GetNextDlgTabItem(dialog, item, FALSE);
        if (item == first) {
            break;
        }
    }
    report("tab_order", order);
}

void reportFont(HWND dialog) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    LOGFONTA logFont = {};
    if (font == nullptr || GetObjectA(font, sizeof logFont, &logFont) == 0) {
        report("font", "none");
        return;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A negative lfHeight is a character height and a positive one a cell height; only the size is
    // used. At 96 dpi, -11 becomes 11 * 72 / 96 = 8.25, reported as 8 points.
    const int height = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
    report("font", std::string(logFont.lfFaceName) + "," + std::to_string(MulDiv(height, 72, dpi)));
}

void reportDialog(HWND dialog) {
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    report("dialog_caption", caption);
    report("dialog_style", hex(static_cast<unsigned long>(GetWindowLongA(dialog, GWL_STYLE))));
    report("dialog_visible", IsWindowVisible(dialog) ? 1 : 0);
    report("dialog_menu", GetMenu(dialog) != nullptr ? 1 : 0);
    HWND owner = GetWindow(dialog, GW_OWNER);
    report("dialog_owner", owner == host.mainWindow ? "main" : (owner == nullptr ? "none" : "other"));
    const DialogUnits units = dialogUnits(dialog);
    RECT client;
    GetClientRect(dialog, &client);
    report("dialog_size", rectInUnits(client, units).substr(4));
    // The template's position is that of the client area, from the owner's.
    POINT dialogOrigin = {0, 0};
    ClientToScreen(dialog, &dialogOrigin);
    POINT ownerOrigin = {0, 0};
    ClientToScreen(host.mainWindow, &ownerOrigin);
    report("dialog_client_offset_px",
           std::to_string(dialogOrigin.x - ownerOrigin.x) + "," + std::to_string(dialogOrigin.y - ownerOrigin.y));
    reportFont(dialog);
    HWND focus = GetFocus();
    // Focus counts only when it is on a direct child of the dialog; no focus, or focus elsewhere,
    // gives 0.
    report("focus_id", focus != nullptr && GetParent(focus) == dialog ? GetDlgCtrlID(focus) : 0);
    ControlWalk walk = {dialog, units, 0};
    EnumChildWindows(dialog, reportControl, reinterpret_cast<LPARAM>(&walk));
    report("controls", walk.count);
    reportTabOrder(dialog);
}

void reportResources() {
    const bool english = FindResourceExA(host.module, reinterpret_cast<LPCSTR>(RT_DIALOG), MAKEINTRESOURCEA(IDD_CONFIG),
                                         MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)) != nullptr;
    report("dialog_resource_en_us", english ? 1 : 0);
    for (int id : {IDW_KICK, IDW_SNARE, IDW_TOM}) {
        HRSRC resource = FindResourceA(host.module, MAKEINTRESOURCEA(id), "WAVE");
        // -1 marks a missing resource, which keeps it apart from one that has a size.
        report("wave_" + std::to_string(id) + "_bytes",
               resource != nullptr ? static_cast<long long>(SizeofResource(host.module, resource)) : -1);
    }
}

}  // namespace

int runDialogInfo(const char* plugin, int argc, char** argv) {
    static const OptionSpec OWN[] = {{"--infobox", false}, {nullptr, false}};
    static const CommandSpec DIALOG_INFO = {&PLKHOST_TOOL, "dialog-info", nullptr, OWN, 0};
    CommandLine line;
    if (!readHostCommandLine(DIALOG_INFO, argc, argv, &line)) {
        return EXIT_USAGE;
    }
    const bool infoBox = !line.options.empty();
    const int started = startHost(plugin);
    if (started != 0) {
        return started;
    }
    reportResources();
    HWND dialog = openConfigDialog(infoBox);
    report("dialog_found", dialog != nullptr ? 1 : 0);
    if (dialog != nullptr) {
        reportDialog(dialog);
        closeConfigDialog(dialog, DialogClose::CANCEL);
    }
    finishHost();
    reportMessageBoxes();
    return dialog != nullptr ? 0 : EXIT_HOST_FAILED;
}
