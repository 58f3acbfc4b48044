// Mouse and keyboard input made by the X server itself (tests/e2e/x_input.cpp),
// for what WebDriver's input does not exercise: its keys and clicks go to the
// web page directly, past GTK, so GTK's accelerators and WebKit's own menus
// never see them. A real user's input goes through both.
//
//   const input = xInput(app);
//   await input.pointAt(...(await emptyPagePoint(app)));   // a point of the page, in CSS pixels
//   await input.click(3);                 // right-click there
//   await input.keys("Down", "Return");   // keysym names; "Control_L+w" for a combination

import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";

import { askX, rootChildren } from "./x-query.mjs";

const run = promisify(execFile);

function helperPath() {
    const helper = process.env.VOXTANE_X_INPUT;
    if (!helper) throw new Error("set VOXTANE_X_INPUT to the built voxtane-x-input");
    return path.resolve(helper);
}

// Where the inside of `pid`'s main window starts on the screen. Menus and
// tooltips come and go meanwhile, so a window that vanishes while it is being
// looked at is skipped rather than taken for an error.
async function windowOrigin(display, pid) {
    for (const id of await rootChildren(display)) {
        const props = await askX(display, "xprop", ["-id", id, "_NET_WM_PID"]);
        if (props === null || Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1]) !== pid) continue;
        const info = await askX(display, "xwininfo", ["-id", id]);
        if (info === null || !/Map State: IsViewable/.test(info) || /Override Redirect State: yes/.test(info)) continue;
        const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
        return [number("Absolute upper-left X"), number("Absolute upper-left Y")];
    }
    throw new Error(`no window of process ${pid} on ${display}`);
}

export function xInput(app) {
    const env = { PATH: process.env.PATH, DISPLAY: app.display.name };
    const send = (...args) => run(helperPath(), args, { env });
    return {
        // Moves the pointer over the page's point (x, y): the page fills the
        // window's inside, so this is the window's origin plus the point.
        async pointAt(x, y) {
            const [left, top] = await windowOrigin(app.display.name, app.pid);
            await send("move", String(left + Math.round(x)), String(top + Math.round(y)));
        },
        click: (button) => send("click", String(button)),
        keys: (...combos) => send("key", ...combos),
    };
}

// The pop-up windows (menus, tooltips) on `display`: viewable top-level
// windows that the window manager is told to leave alone.
export async function popupWindows(display) {
    const popups = [];
    for (const id of await rootChildren(display)) {
        const info = (await askX(display, "xwininfo", ["-id", id])) ?? "";
        if (/Map State: IsViewable/.test(info) && /Override Redirect State: yes/.test(info))
            popups.push({
                id,
                width: Number(/Width: (\d+)/.exec(info)[1]),
                height: Number(/Height: (\d+)/.exec(info)[1]),
            });
    }
    return popups;
}

// A point on the page's plain background, away from every control and text,
// where a click or a key lands on nothing of the page's own.
export async function emptyPagePoint(app) {
    return app.script(`
        const x = innerWidth / 2, y = innerHeight - 20;
        const hit = document.elementFromPoint(x, y);
        if (hit !== document.body && hit !== document.documentElement && hit.closest('button, a, p, h1, h2'))
            throw new Error('no empty point: ' + hit.outerHTML.slice(0, 80));
        return [x, y];`);
}
