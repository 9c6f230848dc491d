// The configuration dialog's template as the resource compiler laid it out:
// read back from the program's own resources with a small parser of the
// extended dialog template format.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "resources/resource_ids.h"

namespace {

// A cursor over bytes it does not own. A read past the end clears ok and gives 0, and no read sets
// ok again, so one check after a whole parse covers every read before it.
struct Reader {
    const uint8_t* bytes;
    size_t size;
    size_t pos;
    bool ok;
};

// Low byte first: the bytes 34 12 give 0x1234. A failed read leaves pos where it was.
uint16_t readWord(Reader& r) {
    if (r.pos + 2 > r.size) {
        r.ok = false;
        return 0;
    }
    uint16_t v = (uint16_t)(r.bytes[r.pos] | (r.bytes[r.pos + 1] << 8));
    r.pos += 2;
    return v;
}

uint32_t readDword(Reader& r) {
    // Two statements fix the order of the two reads; as operands of one expression they could run
    // in either order and swap the halves.
    uint32_t low = readWord(r);
    uint32_t high = readWord(r);
    return low | (high << 16);
}

uint8_t readByte(Reader& r) {
    if (r.pos + 1 > r.size) {
        r.ok = false;
        return 0;
    }
    return r.bytes[r.pos++];
}

// A zero-terminated UTF-16 string; the texts here are plain ASCII.
std::string readString(Reader& r) {
    std::string text;
    // A failed read also gives 0, which ends the loop just as a terminator does, so the caller
    // tells the two apart by ok. The '?' makes text outside ASCII fail its comparison instead of
    // being cut to a char.
    for (uint16_t c = readWord(r); r.ok && c != 0; c = readWord(r)) text += c < 0x80 ? (char)c : '?';
    return text;
}

// A string, or 0xFFFF and an ordinal (given back as "#n"), or 0 for none.
std::string readStringOrOrdinal(Reader& r) {
    // The first word decides the form, so it has to be read before the choice. For a string the
    // cursor goes back, since that word is already its first character or its terminator. The
    // words FFFF 0080 give "#128".
    size_t start = r.pos;
    if (readWord(r) == 0xFFFF) return "#" + std::to_string(readWord(r));
    r.pos = start;
    return readString(r);
}

// Rounds pos up to a multiple of four, counted from the start of the resource: 5 becomes 8, and 8
// stays 8.
void alignToDword(Reader& r) { r.pos = (r.pos + 3) & ~(size_t)3; }

// One control as read, with no check of its values. className and text hold "#n" where the
// template has an ordinal in place of a string.
struct Control {
    uint32_t helpId, exStyle, style;
    int16_t x, y, cx, cy;
    int32_t id;
    std::string className, text;
    uint16_t extraBytes;
};

// The template's header and its controls in the order they are stored. The font fields stay zero
// or empty if the style asks for no font.
struct Dialog {
    uint16_t version, signature;
    uint32_t helpId, exStyle, style;
    int16_t x, y, cx, cy;
    std::string menu, className, caption;
    uint16_t pointSize, weight;
    uint8_t italic, charset;
    std::string typeface;
    std::vector<Control> controls;
};

Control readControl(Reader& r) {
    Control c{};
    // Controls start on a four-byte boundary, while the strings before them end at any even
    // offset. Without this step the fields would be read from the padding.
    alignToDword(r);
    c.helpId = readDword(r);
    c.exStyle = readDword(r);
    c.style = readDword(r);
    c.x = (int16_t)readWord(r);
    c.y = (int16_t)readWord(r);
    c.cx = (int16_t)readWord(r);
    c.cy = (int16_t)readWord(r);
    // The extended format stores ids in 32 bits, so the group boxes' 0xFFFFFFFF becomes -1 here.
    c.id = (int32_t)readDword(r);
    c.className = readStringOrOrdinal(r);
    c.text = readStringOrOrdinal(r);
    c.extraBytes = readWord(r);
    // Steps over creation data without looking at it. If that leads past the end, the next read
    // clears ok.
    r.pos += c.extraBytes;
    return c;
}

Dialog readDialog(Reader& r) {
    Dialog d{};
    d.version = readWord(r);
    d.signature = readWord(r);
    d.helpId = readDword(r);
    d.exStyle = readDword(r);
    d.style = readDword(r);
    // The count comes early in the header, but the controls follow the caption and font, so it is
    // kept until the loop at the end.
    uint16_t count = readWord(r);
    d.x = (int16_t)readWord(r);
    d.y = (int16_t)readWord(r);
    d.cx = (int16_t)readWord(r);
    d.cy = (int16_t)readWord(r);
    d.menu = readStringOrOrdinal(r);
    d.className = readStringOrOrdinal(r);
    d.caption = readString(r);
    // The layout has these fields only when the style asks for a font. Read without that
    // condition, they would use up bytes of the first control.
    if (d.style & (DS_SETFONT | DS_SHELLFONT)) {
        d.pointSize = readWord(r);
        d.weight = readWord(r);
        d.italic = readByte(r);
        d.charset = readByte(r);
        d.typeface = readString(r);
    }
    // Testing ok stops the loop at the first control that runs past the end, so a wrong count
    // cannot add thousands of empty ones.
    for (uint16_t i = 0; i < count && r.ok; ++i) d.controls.push_back(readControl(r));
    return d;
}

// Gives a Reader at the start of the template, or one with ok false if the resource is not found
// or cannot be loaded. The bytes belong to the loaded module, so nobody frees them.
Reader dialogResource(WORD language) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC info = FindResourceExA(module, RT_DIALOG, MAKEINTRESOURCEA(IDD_CONFIG), language);
    if (info == nullptr) return Reader{nullptr, 0, 0, false};
    const void* bytes = LockResource(LoadResource(module, info));
    return Reader{static_cast<const uint8_t*>(bytes), SizeofResource(module, info), 0, bytes != nullptr};
}

// The predefined button class, by ordinal or by its (case-blind) name.
bool isButtonClass(const std::string& name) {
    // 128 is 0x80, the ordinal that stands for the button class in a dialog template. Check boxes,
    // radio buttons and group boxes are of this class too and differ in their style bits.
    if (name == "#128") return true;
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    return lower == "button";
}

const uint32_t CHILD = WS_CHILD | WS_VISIBLE;

// What a control must be, field by field. Positions and sizes are in dialog units, as in the
// template, and not in pixels. An id of -1 marks the group boxes, which nothing looks up by id.
struct ExpectedControl {
    int32_t id;
    const char* text;
    uint32_t style;
    int16_t x, y, cx, cy;
};

// Tab order, and two groups: one from OK, one of the two radio buttons.
const ExpectedControl expectedControls[] = {
    {IDOK, "OK", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 120, 7, 50, 14},
    {IDCANCEL, "Cancel", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 120, 24, 50, 14},
    {IDC_MUTE_A, "A", CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 11, 78, 45, 8},
    {IDC_MUTE_B, "B", CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 11, 91, 45, 8},
    {IDC_MUTE_BASS, "Bass", CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 11, 104, 45, 8},
    {IDC_MUTE_DRUMS, "Drums", CHILD | BS_AUTOCHECKBOX | WS_TABSTOP, 11, 117, 45, 8},
    {-1, "Mute", CHILD | BS_GROUPBOX, 7, 65, 65, 74},
    {-1, "Looping", CHILD | BS_GROUPBOX, 7, 7, 90, 49},
    {IDC_PLAY_ONCE, "Play Once", CHILD | BS_AUTORADIOBUTTON | WS_GROUP, 15, 20, 63, 13},
    {IDC_LOOP_FOREVER, "Loop Indefinitely", CHILD | BS_AUTORADIOBUTTON, 15, 34, 69, 11},
};

TEST(ConfigDialogTemplate, IsAnEnglishUnitedStatesResource) {
    EXPECT_TRUE(dialogResource(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)).ok);
}

TEST(ConfigDialogTemplate, HasTheCaptionSizeFontAndStyle) {
    Reader r = dialogResource(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_TRUE(r.ok);
    Dialog d = readDialog(r);
    // The first assertion says that the resource was found, this one that the parse stayed within
    // it. Without it, fields cut off at the end would show up as misleading zeros.
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(1, d.version);
    EXPECT_EQ(0xFFFF, d.signature);
    // Compares the whole style, so an extra bit fails as much as a lacking one.
    EXPECT_EQ((uint32_t)(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE), d.style);
    EXPECT_EQ(0u, d.exStyle);
    EXPECT_EQ(0, d.x);
    EXPECT_EQ(0, d.y);
    EXPECT_EQ(177, d.cx);
    EXPECT_EQ(146, d.cy);
    EXPECT_EQ("", d.menu);
    EXPECT_EQ("", d.className);
    EXPECT_EQ("PLK Config", d.caption);
    EXPECT_EQ(8, d.pointSize);
    EXPECT_EQ("Tahoma", d.typeface);
    EXPECT_EQ(FW_NORMAL, d.weight);
    EXPECT_EQ(0, d.italic);
    EXPECT_EQ(DEFAULT_CHARSET, d.charset);
}

TEST(ConfigDialogTemplate, HasTheControlsInTabOrder) {
    Reader r = dialogResource(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_TRUE(r.ok);
    Dialog d = readDialog(r);
    ASSERT_TRUE(r.ok);
    const size_t expectedCount = sizeof expectedControls / sizeof expectedControls[0];
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(expectedCount, d.controls.size());
    for (size_t i = 0; i < expectedCount; ++i) {
        const ExpectedControl& want = expectedControls[i];
        const Control& got = d.controls[i];
        // Adds the control's text to each failure in this pass, since the values alone would not
        // tell which control is wrong.
        SCOPED_TRACE(want.text);
        EXPECT_EQ(want.id, got.id);
        EXPECT_TRUE(isButtonClass(got.className)) << got.className;
        EXPECT_EQ(want.text, got.text);
        EXPECT_EQ(want.style, got.style);
        EXPECT_EQ(0u, got.exStyle);
        EXPECT_EQ(want.x, got.x);
        EXPECT_EQ(want.y, got.y);
        EXPECT_EQ(want.cx, got.cx);
        EXPECT_EQ(want.cy, got.cy);
        EXPECT_EQ(0, got.extraBytes);
    }
}

}  // namespace
