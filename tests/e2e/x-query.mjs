// Questions to the X server about its windows, through xprop and xwininfo.
//
// A window listed a moment ago may be gone by the time it is asked about: a
// menu or tooltip closing, a toolkit's short-lived helper window, a program
// that has just quit. Such a window answers null and the caller skips it; any
// other failure is the test's.

import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

// What `tool args…` prints on `display`, or null if the window it names is gone.
export async function askX(display, tool, args) {
    try {
        return (await run(tool, args, { env: { ...process.env, DISPLAY: display } })).stdout;
    } catch (error) {
        // xprop says BadWindow, xwininfo says Bad Drawable and "No such window".
        if (/BadWindow|Bad Drawable|No such window/.test(error.stderr ?? "")) return null;
        throw error;
    }
}

// The ids of the root window's children, top-level windows included.
export async function rootChildren(display) {
    const listing = await askX(display, "xwininfo", ["-root", "-children"]);
    return [...listing.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((match) => match[1]);
}
