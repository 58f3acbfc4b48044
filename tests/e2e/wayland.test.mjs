// The smoke path under a real Wayland compositor instead of X: weston with
// its headless backend, GDK_BACKEND=wayland and no DISPLAY at all, so GTK has
// no way to fall back to X. A private session bus lets a second start find
// the open window there too (whether the compositor then gives it the focus
// cannot be asked of the headless backend, which has no seat).

import assert from "node:assert/strict";
import { hostname } from "node:os";
import { readFile } from "node:fs/promises";
import { after, before, describe, test } from "node:test";

import { GPU_NAME, makeFakeTools } from "./fake-tools.mjs";
import {
    launchApp,
    makeHome,
    ownLines,
    processesOf,
    programPath,
    runProgram,
    startSessionBus,
    startWayland,
} from "./harness.mjs";
import { until, storedState } from "./page.mjs";
import { decodePng } from "./png.mjs";

// The page's graphite background, as painted.
const GRAPHITE = [0x17, 0x18, 0x17];
const near = (pixel, colour, tolerance = 12) => pixel.every((value, i) => Math.abs(value - colour[i]) <= tolerance);

describe("under weston (Wayland)", () => {
    let compositor;
    let bus;
    let home;
    let app;

    before(async () => {
        compositor = await startWayland();
        bus = await startSessionBus();
        home = await makeHome();
        const tools = await makeFakeTools(home.root);
        app = await launchApp({
            home,
            wayland: compositor.name,
            recordExitStatus: true,
            env: { PATH: tools.path, VOXTANE_SITE_URL: "http://127.0.0.1:9", DBUS_SESSION_BUS_ADDRESS: bus.address },
        });
    });

    after(async () => {
        await app?.screenshot("wayland-window").catch(() => {});
        await app?.quit();
        await home?.remove();
        await bus?.stop();
        await compositor?.stop();
    });

    test("the program runs on the compositor alone", () => {
        assert.equal(app.environment.DISPLAY, undefined);
        assert.deepEqual([app.environment.GDK_BACKEND, app.environment.WAYLAND_DISPLAY], ["wayland", compositor.name]);
    });

    test("the window opens at 1040 x 720 on the embedded page, and the page has painted", async () => {
        assert.deepEqual(await app.script("return [location.href, innerWidth, innerHeight, devicePixelRatio]"), [
            "voxtane://app/index.html",
            1040,
            720,
            1,
        ]);
        const rect = await app.driver.manage().window().getRect();
        assert.deepEqual([rect.width, rect.height], [1040, 720]);

        await until(app, "the welcome screen", (v) => v.screen === "welcome" && v.welcomeTitle !== null);
        const picture = decodePng(await readFile(await app.screenshot("wayland-first-render")));
        assert.deepEqual([picture.width, picture.height], [1040, 720]);
        // Painted, not blank: the graphite background in the lower corners, and light text on it.
        assert.ok(near(picture.pixel(4, 715), GRAPHITE), `lower left is ${picture.pixel(4, 715)}`);
        assert.ok(near(picture.pixel(1035, 715), GRAPHITE), `lower right is ${picture.pixel(1035, 715)}`);
        let lightest = 0;
        for (let y = 0; y < picture.height; y += 2)
            for (let x = 0; x < picture.width; x += 2) lightest = Math.max(lightest, Math.min(...picture.pixel(x, y)));
        assert.ok(lightest > 180, `the lightest pixel is ${lightest}`);
    });

    test("a command answers through the bridge", async () => {
        const outcome = await app.invoke("app_info");
        assert.deepEqual(outcome, {
            resolved: true,
            value: {
                platformName: "Voxtane",
                siteUrl: "http://127.0.0.1:9",
                version: "0.1.1",
                os: "linux",
                flatpak: false,
                deviceName: hostname(),
            },
        });
    });

    test("the first scan completes, shows and is stored", async () => {
        await until(app, "the scan to end", (v) => v.scanLine === `PC scanned: ${GPU_NAME}`);
        assert.equal((await storedState(home)).snapshot.gpuName, GPU_NAME);
    });

    test("a second start hands over to the open window and ends with status 0", async () => {
        const second = await Promise.race([
            runProgram([], { env: app.environment }),
            new Promise((resolve) => setTimeout(() => resolve("still running after 10 s"), 10000)),
        ]);
        // GTK asks the seat's keyboard for the activation token it hands to
        // the open window, and the headless compositor has no seat at all;
        // that complaint is the only output allowed.
        const noSeat =
            /^\(com\.voxtane\.pccheck:\d+\): Gdk-CRITICAL \*\*: [\d:.]+: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT \(seat\)' failed$/;
        const output = ownLines(second.stderr).filter((line) => !noSeat.test(line));
        assert.deepEqual([second.code, second.signal, output], [0, null, []]);
        assert.deepEqual(await processesOf(programPath()), [app.pid]);
        assert.equal(await app.script("return document.readyState"), "complete");
    });

    test("closing the window ends the program with status 0", async () => {
        await app.driver.close();
        assert.equal(await app.exitStatus(), 0);
        assert.equal(await app.running(), false);
    });
});
