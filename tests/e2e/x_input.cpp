// Real input for the end-to-end tests: pointer and key events made by the X
// server itself (the XTEST extension), as a mouse and a keyboard would. The
// driver's own input reaches the web page directly, past GTK, so it cannot
// show what GTK does with a key (accelerators) or a right-click (menus).
//
//   voxtane-x-input move X Y            pointer to root coordinates X, Y
//   voxtane-x-input click BUTTON        press and release a button where the pointer is
//   voxtane-x-input key COMBO...        each combo is keysym names joined by "+", pressed
//                                       in order and released in reverse ("Control_L+q")
//
// The display is $DISPLAY. Exits 2 on bad arguments, 1 when the display or an
// event cannot be had.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

int usage() {
    std::fputs("usage: voxtane-x-input move X Y | click BUTTON | key COMBO...\n", stderr);
    return 2;
}

bool parse_int(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    value = static_cast<int>(parsed);
    return true;
}

bool press_combo(Display* display, const std::string& combo) {
    std::vector<KeyCode> codes;
    std::istringstream parts(combo);
    for (std::string name; std::getline(parts, name, '+');) {
        const KeySym symbol = XStringToKeysym(name.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) {
            std::fprintf(stderr, "voxtane-x-input: no key for \"%s\"\n", name.c_str());
            return false;
        }
        codes.push_back(code);
    }
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("voxtane-x-input: cannot open the display\n", stderr);
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
        std::fputs("voxtane-x-input: the display has no XTEST extension\n", stderr);
        return 1;
    }

    if (command == "move" && argc == 4) {
        int x = 0, y = 0;
        if (!parse_int(argv[2], x) || !parse_int(argv[3], y)) return usage();
        XTestFakeMotionEvent(display.get(), -1, x, y, CurrentTime);
        XSync(display.get(), False);
        return 0;
    }
    if (command == "click" && argc == 3) {
        int button = 0;
        if (!parse_int(argv[2], button) || button < 1) return usage();
        XTestFakeButtonEvent(display.get(), static_cast<unsigned>(button), True, CurrentTime);
        XTestFakeButtonEvent(display.get(), static_cast<unsigned>(button), False, CurrentTime);
        XSync(display.get(), False);
        return 0;
    }
    if (command == "key" && argc >= 3) {
        for (int i = 2; i < argc; ++i)
            if (!press_combo(display.get(), argv[i])) return 1;
        return 0;
    }
    return usage();
}
