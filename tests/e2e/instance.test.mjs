// One program per desktop session: a second start hands over to the window
// that is open and ends, while the one-shot flags still run on their own.
//
// "Active" is what the window manager says: the display runs openbox, which
// keeps _NET_ACTIVE_WINDOW on the root window as desktops do, and the page's
// document.hasFocus() must agree with it. Another client's window takes the
// focus first, so only the second start can have given it back.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { makeFakeTools } from "./fake-tools.mjs";
import {
    launchApp,
    makeHome,
    ownLines,
    printedLines,
    processesOf,
    programPath,
    runProgram,
    startDisplay,
    startSessionBus,
    startWindowManager,
    waitFor,
} from "./harness.mjs";
import { askX, rootChildren } from "./x-query.mjs";

const run = promisify(execFile);

// A child process stopped with the display.
function startChild(command, args, env) {
    const child = spawn(command, args, { env, stdio: "ignore" });
    const exited = new Promise((resolve) => child.on("exit", resolve));
    return async () => {
        if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
        await exited;
    };
}

async function rootProperty(display, name) {
    const { stdout } = await run("xprop", ["-root", name], { env: { ...process.env, DISPLAY: display } });
    return stdout;
}

// The managed top-level windows (the window manager's client list) with the process that owns each.
async function clientWindows(display) {
    const list = await rootProperty(display, "_NET_CLIENT_LIST");
    const windows = [];
    for (const [id] of list.matchAll(/0x[0-9a-f]+/g)) {
        const stdout = await askX(display, "xprop", ["-id", id, "_NET_WM_PID", "WM_CLASS"]);
        if (stdout === null) continue;
        windows.push({
            id: Number(id),
            pid: Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(stdout)?.[1]),
            wmClass: /WM_CLASS\(STRING\) = (.*)/.exec(stdout)?.[1] ?? "",
        });
    }
    return windows;
}

async function activeWindow(display) {
    const match = /window id # (0x[0-9a-f]+)/.exec(await rootProperty(display, "_NET_ACTIVE_WINDOW"));
    return match ? Number(match[1]) : null;
}

// Starts the program without waiting for it, as a second start from a menu.
// With `output`, its outcome also holds what it wrote to standard error.
function startProgram(env, { output = false } = {}) {
    const child = spawn(programPath(), [], { env, stdio: ["ignore", "ignore", output ? "pipe" : "ignore"] });
    let stderr = "";
    child.stderr?.on("data", (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) =>
        // "close" rather than "exit": the last of its output has been read by then.
        child.on("close", (code, signal) => resolve(output ? { code, signal, stderr } : { code, signal })),
    );
    return {
        running: async () => child.exitCode === null && child.signalCode === null,
        outcome: (limitMs) =>
            Promise.race([exited, new Promise((resolve) => setTimeout(() => resolve("still running"), limitMs))]),
        async stop() {
            if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
            await exited;
        },
    };
}

// The program's viewable top-level windows on `display`, whichever process owns them.
async function windowsOnDisplay(display) {
    const found = [];
    for (const id of await rootChildren(display)) {
        const props = (await askX(display, "xprop", ["-id", id, "WM_CLASS"])) ?? "";
        const info = (await askX(display, "xwininfo", ["-id", id])) ?? "";
        if (props.includes('"com.voxtane.pccheck"') && /Map State: IsViewable/.test(info)) found.push(id);
    }
    return found;
}

// Runs the program as the second start would, with a bound on how long it may take.
async function startAgain(app, args, extraEnv = {}, limitMs = 10000) {
    let timer;
    const limit = new Promise((resolve) => {
        timer = setTimeout(() => resolve(null), limitMs);
    });
    const finished = runProgram(args, { env: { ...app.environment, ...extraEnv } });
    const outcome = await Promise.race([finished, limit]);
    clearTimeout(timer);
    if (!outcome) {
        for (const pid of await processesOf(programPath())) if (pid !== app.pid) process.kill(pid, "SIGKILL");
        throw new Error(`"${args.join(" ")}" was still running after ${limitMs} ms`);
    }
    return outcome;
}

describe("a second start with a session bus", () => {
    let display;
    let bus;
    let home;
    let app;
    const stops = [];

    before(async () => {
        display = await startDisplay();
        stops.push(display.stop);
        bus = await startSessionBus();
        stops.push(bus.stop);
        home = await makeHome();
        stops.push(home.remove);
        const env = { ...process.env, DISPLAY: display.name, ...home.env };
        stops.push((await startWindowManager(display.name, env)).stop);
        const tools = await makeFakeTools(home.root);
        app = await launchApp({
            home,
            display: display.name,
            env: { PATH: tools.path, VOXTANE_SITE_URL: "http://127.0.0.1:9", DBUS_SESSION_BUS_ADDRESS: bus.address },
        });
        stops.push(() => app.quit());
    });

    after(async () => {
        for (const stop of stops.reverse()) await stop().catch(() => {});
    });

    const ourWindows = async () => (await clientWindows(display.name)).filter((window) => window.pid === app.pid);

    test("brings the open window to the front with the focus and ends with status 0", async () => {
        const [window] = await waitFor("the window to be managed", async () => {
            const windows = await ourWindows();
            return windows.length === 1 ? windows : null;
        });
        // Another program's window takes the focus away.
        stops.push(
            startChild("xmessage", ["-name", "other-program", "another program"], {
                ...process.env,
                DISPLAY: display.name,
                HOME: home.root,
            }),
        );
        await waitFor("the other window to be active", async () => {
            const active = await activeWindow(display.name);
            return active !== null && active !== window.id;
        });
        await waitFor("the page to lose the focus", async () => !(await app.script("return document.hasFocus()")));

        const second = await startAgain(app, []);
        assert.deepEqual([second.code, second.signal, ownLines(second.stderr)], [0, null, []]);

        await waitFor("the window to be active again", async () => (await activeWindow(display.name)) === window.id);
        await waitFor("the page to have the focus", () => app.script("return document.hasFocus()"));
        assert.deepEqual(
            (await ourWindows()).map((each) => each.id),
            [window.id],
            "still exactly the one window",
        );
        assert.deepEqual(await processesOf(programPath()), [app.pid], "no second process stays");
        assert.equal(await app.script("return document.readyState"), "complete", "the open page was not reloaded");
    });

    test("--help, --version and --scan run in the started process while the window is open", async () => {
        const alone = { PATH: process.env.PATH, HOME: home.root };
        for (const flag of ["--help", "--version"]) {
            const [withWindow, withoutWindow] = [
                await startAgain(app, [flag]),
                await runProgram([flag], { env: alone }),
            ];
            assert.deepEqual(withWindow, withoutWindow, flag);
            assert.equal(withWindow.code, 0, flag);
        }
        const scan = await startAgain(app, ["--scan"]);
        assert.deepEqual([scan.code, scan.stderr], [0, ""], "--scan");
        assert.equal(JSON.parse(scan.stdout).gpuName.length > 0, true, "a snapshot with the fake card");
        const refused = await startAgain(app, ["--bogus"]);
        assert.equal(refused.code, 2, "an unknown flag is still refused");
        assert.equal((await ourWindows()).length, 1, "still one window");
        assert.deepEqual(await processesOf(programPath()), [app.pid]);
    });
});

describe("without a session bus of its own", () => {
    // GApplication needs the bus to find the running program. With an address
    // that leads nowhere there is none: each start runs its own window, as
    // before, and neither waits or fails for want of the bus. With no address
    // at all on X, GLib starts a bus for the display, so there is one program
    // per display.
    const cases = [
        {
            name: "a bus that cannot be reached",
            env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus" },
            windows: 2,
        },
        { name: "no bus address on X", env: {}, windows: 1 },
    ];
    for (const { name, env, windows } of cases) {
        test(`${name}: ${windows === 2 ? "each start opens its window" : "the second start hands over"}`, async () => {
            const display = await startDisplay();
            const home = await makeHome();
            const app = await launchApp({
                home,
                display: display.name,
                env: { VOXTANE_SITE_URL: "http://127.0.0.1:9", ...env },
            });
            const stops = [() => app.quit(), home.remove, display.stop];
            try {
                const second = startProgram(app.environment);
                stops.unshift(second.stop);
                if (windows === 2) {
                    await waitFor("the second window", async () => (await windowsOnDisplay(display.name)).length === 2);
                    assert.equal((await app.windows()).length, 1, "the first window stays");
                    assert.equal(await second.running(), true);
                } else {
                    assert.deepEqual(await second.outcome(10000), { code: 0, signal: null });
                    assert.equal((await windowsOnDisplay(display.name)).length, 1);
                }
            } finally {
                for (const stop of stops) await stop().catch(() => {});
            }
        });
    }
});

describe("another program holding the application id", () => {
    // One answers nothing under the id; the other answers GApplication's first
    // question, so that a start would take it for the running program and hand
    // its activation to it, then end with status 0 and no window.
    for (const [name, holderArgs] of [
        ["answering nothing", []],
        ["answering as an action group", ["--actions"]],
    ]) {
        test(`${name}: a start says so on standard error and fails`, async (t) => {
            const display = await startDisplay();
            t.after(display.stop);
            const bus = await startSessionBus();
            t.after(bus.stop);
            const home = await makeHome();
            t.after(home.remove);
            const holder = spawn(process.env.VOXTANE_TEST_NAME_HOLDER, ["com.voxtane.pccheck", ...holderArgs], {
                env: { PATH: process.env.PATH, DBUS_SESSION_BUS_ADDRESS: bus.address },
                stdio: ["ignore", "pipe", "inherit"],
            });
            const holderEnded = new Promise((resolve) => holder.on("exit", resolve));
            t.after(async () => {
                if (holder.exitCode === null && holder.signalCode === null) holder.kill("SIGTERM");
                await holderEnded;
            });
            await printedLines(holder)("ready");

            const env = {
                PATH: process.env.PATH,
                DISPLAY: display.name,
                ...home.env,
                DBUS_SESSION_BUS_ADDRESS: bus.address,
            };
            const started = startProgram(env, { output: true });
            t.after(started.stop);
            const outcome = await started.outcome(30000);
            assert.notEqual(outcome, "still running");
            assert.notEqual(outcome.code, 0);
            assert.equal(ownLines(outcome.stderr).length, 1, outcome.stderr);
            assert.match(
                outcome.stderr,
                /^error while running the desktop app: another process holds the name com\.voxtane\.pccheck on the session bus and does not answer as Voxtane PC Check \(.+\); end that process, or start this one on another session bus$/m,
            );
            assert.deepEqual(await windowsOnDisplay(display.name), []);
        });
    }
});
