// The window file as the end-to-end tests read and write it, and the
// program's window as the X server sees it.

import { stat } from "node:fs/promises";
import path from "node:path";

import { launchApp } from "./harness.mjs";

// window.json below a state home.
export const windowFile = (stateHome) => path.join(stateHome, "com.voxtane.pccheck", "window.json");

export async function modeOf(file) {
    return (await stat(file)).mode & 0o777;
}

// The page's own view of the window's inside.
export async function innerSize(app) {
    return app.script("return [innerWidth, innerHeight]");
}

// Starts the program on `display` with `home`, its exit status recorded, and
// quits it with `stops`. Programs on one display share a session bus there,
// so the one before must have ended.
export async function startOn(display, home, stops, env = {}) {
    const app = await launchApp({
        home,
        display,
        recordExitStatus: true,
        env: { VOXTANE_SITE_URL: "http://127.0.0.1:9", ...env },
    });
    stops.push(() => app.quit());
    return app;
}
