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

test("at scale 2 on a 1920 × 1080 screen, the window and its minimum fit the screen", async () => {
    // 960 × 540 logical pixels: the minimum of 780 × 600 is taller than the screen.
    const display = await startDisplay({ width: 1920, height: 1080 });
    stops.push(display.stop);
    const cases = [
        { name: "first start", text: null, size: [1920, 1080] },
        {
            name: "saved smaller than the minimum",
            text: '{"width":100,"height":100,"maximized":false}',
            size: [1560, 1080],
        },
    ];
    for (const { name, text, size } of cases) {
        const home = await makeHome();
        stops.push(home.remove);
        const stateHome = path.join(home.root, "state-home");
        if (text !== null) {
            await mkdir(path.dirname(windowFile(stateHome)), { recursive: true, mode: 0o700 });
            await writeFile(windowFile(stateHome), text, { mode: 0o600 });
        }
        const app = await startOn(display.name, home, stops, { XDG_STATE_HOME: stateHome, GDK_SCALE: "2" });
        const [window] = await app.windows();
        assert.deepEqual([window.width, window.height], size, name);
        assert.ok(
            window.y + window.height <= 1080 && window.x + window.width <= 1920,
            `${name}: ${JSON.stringify(window)}`,
        );
        await app.quit();
    }
});
