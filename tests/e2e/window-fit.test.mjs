// A saved window size is fitted to the screen and to the minimum size, and a
// damaged window file is ignored: the window then opens at its start size.

import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, test } from "node:test";

import { makeHome, startDisplay } from "./harness.mjs";
import { innerSize, startOn, windowFile } from "./window-size.mjs";

const stops = [];
after(async () => {
    for (const stop of stops.reverse()) await stop().catch(() => {});
});

test("a saved size is fitted to the screen and the minimum, and a damaged file is ignored", async () => {
    const display = await startDisplay({ width: 1280, height: 1024 });
    stops.push(display.stop);
    const cases = [
        { name: "too big for the screen", text: '{"width":3000,"height":2000,"maximized":false}', size: [1280, 1024] },
        { name: "too small", text: '{"width":100,"height":100,"maximized":false}', size: [780, 600] },
        { name: "damaged", text: '{"width":1200,"height":', size: [1040, 720] },
        { name: "of another shape", text: "[1200,800,false]", size: [1040, 720] },
    ];
    for (const { name, text, size } of cases) {
        const home = await makeHome();
        stops.push(home.remove);
        // XDG_STATE_HOME, when set, is where the file is looked for.
        const stateHome = path.join(home.root, "state-home");
        await mkdir(path.dirname(windowFile(stateHome)), { recursive: true, mode: 0o700 });
        await writeFile(windowFile(stateHome), text, { mode: 0o600 });
        const app = await startOn(display.name, home, stops, { XDG_STATE_HOME: stateHome });
        const [window] = await app.windows();
        assert.deepEqual([window.width, window.height], size, name);
        assert.deepEqual(await innerSize(app), size, name);
        await app.quit();
    }
});
