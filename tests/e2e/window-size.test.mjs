// The window comes back as it was closed: its size, centred, and its
// maximized state, from a private file of its own in the state folder.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { after, describe, test } from "node:test";
import { promisify } from "node:util";

import { makeHome, startDisplay, startWindowManager, waitFor } from "./harness.mjs";
import { innerSize, modeOf, startOn, windowFile } from "./window-size.mjs";
import { emptyPagePoint, xInput } from "./x-input.mjs";
import { askX } from "./x-query.mjs";

const run = promisify(execFile);

describe("the remembered window size", () => {
    const stops = [];
    after(async () => {
        for (const stop of stops.reverse()) await stop().catch(() => {});
    });

    test("a resized window reopens at its size, centred, from a private file", async () => {
        const display = await startDisplay({ width: 1280, height: 1024 });
        stops.push(display.stop);
        const home = await makeHome();
        stops.push(home.remove);
        const stateHome = path.join(home.root, ".local", "state");

        const first = await startOn(display.name, home, stops);
        await first.driver.manage().window().setRect({ width: 1200, height: 800 });
        await waitFor("the new size", async () => (await first.windows())[0]?.width === 1200);
        const input = xInput(first);
        await input.pointAt(...(await emptyPagePoint(first)));
        await input.keys("Control_L+w");
        assert.equal(await first.exitStatus(), 0);

        const file = windowFile(stateHome);
        assert.deepEqual(JSON.parse(await readFile(file, "utf8")), { width: 1200, height: 800, maximized: false });
        assert.equal(await modeOf(file), 0o600);
        assert.equal(await modeOf(path.dirname(file)), 0o700);
        assert.equal(await modeOf(stateHome), 0o700);

        const second = await startOn(display.name, home, stops);
        const [window] = await second.windows();
        assert.deepEqual([window.width, window.height], [1200, 800]);
        assert.deepEqual([window.x, window.y], [(1280 - 1200) / 2, (1024 - 800) / 2]);
        assert.deepEqual(await innerSize(second), [1200, 800]);
        await second.quit();
    });

    test("a window closed maximized reopens maximized, and keeps its own size for later", async () => {
        // Maximizing is the window manager's: the display runs openbox.
        const display = await startDisplay({ width: 1280, height: 1024 });
        stops.push(display.stop);
        const home = await makeHome();
        stops.push(home.remove);
        const x = { env: { ...process.env, DISPLAY: display.name } };
        stops.push((await startWindowManager(display.name, { ...process.env, HOME: home.root })).stop);
        // The state of the program's managed window, as the window manager keeps it.
        const maximized = async () => {
            const clients = (await run("xprop", ["-root", "_NET_CLIENT_LIST"], x)).stdout.match(/0x[0-9a-f]+/g) ?? [];
            for (const id of clients) {
                const stdout = (await askX(display.name, "xprop", ["-id", id, "WM_CLASS", "_NET_WM_STATE"])) ?? "";
                if (stdout.includes('"com.voxtane.pccheck"'))
                    return /_NET_WM_STATE_MAXIMIZED_VERT/.test(stdout) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(stdout);
            }
            return false;
        };
        const file = windowFile(path.join(home.root, ".local", "state"));

        const first = await startOn(display.name, home, stops);
        await first.driver.manage().window().setRect({ width: 1100, height: 760 });
        await waitFor("the new size", async () => (await innerSize(first))[0] === 1100);
        await first.driver.manage().window().maximize();
        await waitFor("the window to be maximized", maximized);
        await first.driver.close();
        assert.equal(await first.exitStatus(), 0);
        assert.deepEqual(JSON.parse(await readFile(file, "utf8")), { width: 1100, height: 760, maximized: true });

        const second = await startOn(display.name, home, stops);
        await waitFor("the window to open maximized", maximized);
        const [width, height] = await innerSize(second);
        assert.ok(width > 1100 && height > 760, `a maximized page of ${width} x ${height}`);
        // Closed again while maximized, it still holds the size to go back to.
        await second.driver.close();
        assert.equal(await second.exitStatus(), 0);
        assert.deepEqual(JSON.parse(await readFile(file, "utf8")), { width: 1100, height: 760, maximized: true });
    });
});
