import { test } from "node:test";
import assert from "node:assert/strict";

import { createFlows } from "../../ui/flows.js";

// A bridge that answers from a table of handlers and records every call. A handler returns
// the answer, throws the rejection, or returns a promise for either. `hold` makes a command
// wait until the test releases it.
function makeBridge(handlers) {
    const calls = [];
    const held = new Map();
    const invoke = (command, args) => {
        calls.push(args === undefined ? [command] : [command, args]);
        if (held.has(command)) return held.get(command).promise;
        const handler = handlers[command];
        if (!handler) return Promise.reject(`unknown command ${command}`);
        try {
            return Promise.resolve(handler(args));
        } catch (error) {
            return Promise.reject(error);
        }
    };
    const hold = (command) => {
        let resolve, reject;
        const promise = new Promise((yes, no) => ((resolve = yes), (reject = no)));
        const entry = {
            promise,
            resolve: (value) => (held.delete(command), resolve(value)),
            reject: (error) => (held.delete(command), reject(error)),
        };
        held.set(command, entry);
        return entry;
    };
    return { invoke, calls, hold, names: () => calls.map(([name]) => name) };
}

// Timers that fire only when the test says so.
function makeClock(start = 1_000_000) {
    let nextId = 1;
    const timeouts = new Map();
    const intervals = new Map();
    const clock = {
        time: start,
        now: () => clock.time,
        setTimeout: (fn, ms) => (timeouts.set(nextId, { fn, ms }), nextId++),
        clearTimeout: (id) => timeouts.delete(id),
        setInterval: (fn, ms) => (intervals.set(nextId, { fn, ms }), nextId++),
        clearInterval: (id) => intervals.delete(id),
        timeouts,
        intervals,
        // Fires the one pending timeout after moving the clock by its delay.
        fireTimeout() {
            assert.equal(timeouts.size, 1, "exactly one pending timeout");
            const [[id, { fn, ms }]] = timeouts;
            timeouts.delete(id);
            clock.time += ms;
            return fn();
        },
        pendingDelay() {
            const [entry] = timeouts.values();
            return entry?.ms;
        },
    };
    return clock;
}

function makeUi(getFlows) {
    const ui = {
        notices: [],
        clears: 0,
        renders: 0,
        ticks: 0,
        render: () => ui.renders++,
        // Record the screen the notice lands on, as the page picks the box by `linked`.
        notice: (kind, key, vars, locale) =>
            ui.notices.push({ kind, key, vars, locale, linked: getFlows().state.local.linked }),
        clearNotices: () => ui.clears++,
        tick: () => ui.ticks++,
    };
    return ui;
}

const settle = async () => {
    for (let i = 0; i < 20; i++) await new Promise((resolve) => setImmediate(resolve));
};

const info = { platformName: "Voxtane", siteUrl: "http://127.0.0.1:9", version: "0.1.1", os: "linux", flatpak: false };
const snapshot = { gpuName: "GPU A", scannedAt: 1 };
const unlinked = { snapshot: null, lastSyncAt: null, account: null, linked: false };
const linkedState = { snapshot, lastSyncAt: 42, account: { displayName: "Ada", avatarUrl: null }, linked: true };

function setup(handlers, { locale = "en", clock = makeClock() } = {}) {
    const bridge = makeBridge({
        app_info: () => info,
        get_local_pc_profile: () => unlinked,
        check_update: () => null,
        refresh_account: () => unlinked,
        scan_pc_hardware: () => snapshot,
        // The site already holds the PC as it is: nothing goes out.
        sync_profile_if_changed: () => ({ sent: false }),
        ...handlers,
    });
    let flows;
    const current = { locale };
    const ui = makeUi(() => flows);
    flows = createFlows({ invoke: bridge.invoke, ui, clock, getLocale: () => current.locale });
    return { flows, bridge, ui, clock, current, state: flows.state };
}

test("first start: app info, local state, update check and background scan, then the account", async () => {
    const { flows, bridge, state, ui } = setup({});
    const scan = bridge.hold("scan_pc_hardware");
    await flows.startUp();
    await settle();
    assert.deepEqual(bridge.names(), [
        "app_info",
        "get_local_pc_profile",
        "check_update",
        "scan_pc_hardware",
        "refresh_account",
    ]);
    assert.ok(
        bridge.calls.every((call) => call.length === 1),
        "no argument object for these commands",
    );
    assert.equal(state.info, info);
    assert.equal(state.scanning, true);
    scan.resolve({ gpuName: "Fresh", scannedAt: 2 });
    await settle();
    assert.equal(state.scanning, false);
    assert.deepEqual(state.local.snapshot, { gpuName: "Fresh", scannedAt: 2 });
    assert.ok(!bridge.names().includes("sync_profile"), "not linked: nothing is sent");
    assert.deepEqual(ui.notices, []);
});

test("a failed app_info keeps the defaults, skips the local state and shows a server error", async () => {
    const { flows, bridge, state, ui } = setup({
        app_info: () => {
            throw "command not allowed";
        },
    });
    await flows.startUp();
    await settle();
    await settle();
    assert.ok(!bridge.names().includes("get_local_pc_profile"));
    assert.deepEqual(state.info, { platformName: "Voxtane", siteUrl: "", os: "windows", version: null });
    assert.equal(ui.notices[0].key, "errServer");
});

test("refresh_account keeps the snapshot of a scan that ended first; a storage error shows its message", async () => {
    const { flows, bridge, state, ui } = setup({
        get_local_pc_profile: () => ({ ...unlinked, linked: false }),
        refresh_account: () => {
            throw { code: "storage", message: "disk full" };
        },
    });
    const refresh = bridge.hold("refresh_account");
    const started = flows.startUp();
    await settle();
    assert.deepEqual(state.local.snapshot, snapshot, "the scan ended while the account was refreshed");
    refresh.resolve({ snapshot: { gpuName: "stored" }, lastSyncAt: 7, account: { displayName: "Ada" }, linked: true });
    await started;
    await settle();
    assert.deepEqual(state.local.snapshot, snapshot);
    assert.equal(state.local.lastSyncAt, 7);
    assert.equal(ui.notices.length, 0);

    const second = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => {
            throw { code: "storage", message: "disk full" };
        },
    });
    await second.flows.startUp();
    await settle();
    assert.deepEqual(
        second.ui.notices.map((n) => [n.kind, n.key, n.vars]),
        [["error", "errStorage", { message: "disk full" }]],
    );
    assert.deepEqual(second.state.local, linkedState);
});

test("at start-up a linked PC rescans, then asks the program to send only what the site lacks", async () => {
    const { flows, bridge, ui, state } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
        sync_profile_if_changed: () => ({ sent: true, lastSyncAt: 99, gpuRecognized: true, cpuRecognized: false }),
    });
    const scan = bridge.hold("scan_pc_hardware");
    await flows.startUp();
    await settle();
    assert.ok(bridge.names().includes("scan_pc_hardware"), "a stored snapshot is scanned again");
    assert.ok(!bridge.names().includes("sync_profile_if_changed"), "nothing goes out before the new scan");
    scan.resolve({ gpuName: "New card", scannedAt: 2 });
    await settle();
    assert.equal(bridge.names().at(-1), "sync_profile_if_changed");
    assert.ok(!bridge.names().includes("sync_profile"), "the start-up scan is not sent unconditionally");
    assert.equal(state.local.lastSyncAt, 99);
    assert.deepEqual(ui.notices, [], "a quiet send shows no success notice");
});

test("a send that cannot reach the site is retried quietly, later each time, and at once when the network is back", async () => {
    let answers = 0;
    const failing = () => {
        answers++;
        throw { code: "network", message: "down" };
    };
    const { flows, bridge, ui, state, clock } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
        sync_profile_if_changed: failing,
    });
    await flows.startUp();
    await settle();
    assert.equal(answers, 1);
    assert.equal(state.sendPending, true, "the card says the newest scan has not reached the site");
    assert.deepEqual(ui.notices, [], "the start-up send does not shout");
    const waits = [];
    for (let i = 0; i < 6; i++) {
        waits.push(clock.pendingDelay());
        clock.fireTimeout();
        await settle();
    }
    assert.deepEqual(waits, [60_000, 120_000, 240_000, 480_000, 900_000, 900_000]);
    assert.equal(answers, 7);
    assert.deepEqual(ui.notices, [], "retries raise no notice");

    // The desktop says the network came back: no need to wait out the quarter hour.
    bridge.calls.length = 0;
    const back = bridge.hold("sync_profile_if_changed");
    flows.networkBack();
    await settle();
    assert.deepEqual(bridge.names(), ["sync_profile_if_changed"]);
    assert.equal(clock.timeouts.size, 0, "the planned retry is dropped");
    back.resolve({ sent: true, lastSyncAt: 500, gpuRecognized: true });
    await settle();
    assert.equal(state.sendPending, false);
    assert.equal(state.local.lastSyncAt, 500);
    flows.networkBack();
    await settle();
    assert.deepEqual(bridge.names(), ["sync_profile_if_changed"], "nothing planned, nothing sent");

    // A user's send that fails says so once, and is then retried like the others.
    const loud = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
        sync_profile: () => {
            throw { code: "network", message: "down" };
        },
    });
    await loud.flows.startUp();
    await settle();
    await loud.flows.sync({ quiet: false });
    assert.deepEqual(
        loud.ui.notices.map((n) => n.key),
        ["errNetwork"],
    );
    assert.equal(loud.state.sendPending, true);
    assert.equal(loud.clock.pendingDelay(), 60_000);
});

test("sends never overlap: a second waits for the first to end", async () => {
    const { flows, bridge } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
    });
    await flows.startUp();
    await settle();
    bridge.calls.length = 0;
    const first = bridge.hold("sync_profile");
    flows.sync({ quiet: true });
    flows.sync({ quiet: true });
    await settle();
    assert.deepEqual(bridge.names(), ["sync_profile"]);
    first.resolve({ lastSyncAt: 1, gpuRecognized: true });
    await settle();
    assert.deepEqual(bridge.names(), ["sync_profile", "sync_profile"]);
});

test("a quiet sync still warns about an unrated graphics card; a loud one names its text", async () => {
    const { flows, ui } = setup({
        get_local_pc_profile: () => linkedState,
        sync_profile: () => ({ lastSyncAt: 5, gpuRecognized: false }),
    });
    await flows.startUp();
    await settle();
    await flows.sync({ quiet: true });
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key]),
        [["warn", "gpuUnrated"]],
    );

    // No card in the snapshot: nothing was sent for the site to recognise, so no
    // warning, and no promise of verdicts either.
    for (const successKey of ["syncOk", "linkedOk"]) {
        const noCard = setup({
            get_local_pc_profile: () => ({ ...linkedState, snapshot: { scannedAt: 1, gpuName: null } }),
            refresh_account: () => ({ ...linkedState, snapshot: { scannedAt: 1, gpuName: null } }),
            scan_pc_hardware: () => ({ scannedAt: 2, gpuName: null }),
            sync_profile: () => ({ lastSyncAt: 5, gpuRecognized: false }),
        });
        await noCard.flows.startUp();
        await settle();
        await noCard.flows.sync({ quiet: false, successKey });
        assert.deepEqual(
            noCard.ui.notices.map((n) => [n.kind, n.key]),
            [["ok", `${successKey}NoGpu`]],
        );
    }

    const second = setup({ sync_profile: () => ({ lastSyncAt: 6, gpuRecognized: true }) });
    second.state.local = { ...second.state.local, snapshot };
    const hold = second.bridge.hold("sync_profile");
    const running = second.flows.sync();
    await settle();
    assert.equal(second.state.busy, "sync");
    second.current.locale = "fr";
    hold.resolve({ lastSyncAt: 6, gpuRecognized: true });
    await running;
    assert.equal(second.state.busy, null);
    assert.deepEqual(
        second.ui.notices.map((n) => [n.kind, n.key, n.locale]),
        [["ok", "syncOk", "en"]],
        "the success text is in the language of the moment the sync started",
    );
});

test("a revoked token during a sync reloads the local state before warning, on the welcome screen", async () => {
    const { flows, bridge, state, ui } = setup({
        get_local_pc_profile: () => linkedState,
        sync_profile: () => {
            throw { code: "revoked", message: "Device token revoked" };
        },
    });
    await flows.startUp();
    await settle();
    bridge.calls.length = 0;
    const reload = bridge.hold("get_local_pc_profile");
    const running = flows.sync();
    await settle();
    assert.deepEqual(bridge.names(), ["sync_profile", "get_local_pc_profile"]);
    assert.deepEqual(ui.notices, [], "no warning before the state is reloaded");
    reload.resolve({ ...unlinked, snapshot });
    await running;
    assert.equal(state.local.linked, false);
    assert.equal(state.busy, null);
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key, n.linked]),
        [["warn", "errRevoked", false]],
    );
});

test("a revoked token during a sync whose reload fails still shows the PC as unlinked", async () => {
    let first = true;
    const broken = setup({
        get_local_pc_profile: () => {
            if (first) return ((first = false), linkedState);
            throw { code: "storage", message: "unreadable" };
        },
        sync_profile: () => {
            throw { code: "revoked", message: "Device token revoked" };
        },
    });
    await broken.flows.startUp();
    await settle();
    await broken.flows.sync();
    assert.equal(broken.state.local.linked, false);
    assert.deepEqual(
        broken.ui.notices.map((n) => [n.key, n.linked]),
        [["errRevoked", false]],
    );
});

async function startLinking(handlers = {}, options) {
    const ctx = setup(
        {
            start_link: () => ({ userCode: "ABCD-1234", verificationUrl: "http://x", expiresIn: 600, interval: 5 }),
            cancel_link: () => null,
            ...handlers,
        },
        options,
    );
    await ctx.flows.startUp();
    await settle();
    await settle();
    ctx.bridge.calls.length = 0;
    await ctx.flows.startLink();
    return ctx;
}

test("starting a link shows the code, ticks every second and polls after the interval", async () => {
    const { bridge, state, clock, ui } = await startLinking({}, { locale: "fr" });
    assert.deepEqual(bridge.calls, [["start_link", { locale: "fr" }]]);
    assert.deepEqual(state.link, {
        userCode: "ABCD-1234",
        verificationUrl: "http://x",
        browserOpened: true,
        copied: false,
        expiresAt: 1_000_000 + 600_000,
        interval: 5,
    });
    assert.equal(state.busy, null);
    assert.ok(ui.clears >= 1, "notices are cleared when a link starts");
    assert.deepEqual(
        [...clock.intervals.values()].map((timer) => timer.ms),
        [1000],
    );
    [...clock.intervals.values()][0].fn();
    assert.equal(ui.ticks, 1);
    assert.equal(clock.pendingDelay(), 5000);
});

test("a start that made the data folder private says so once, and only then", async () => {
    const code = { userCode: "C", verificationUrl: "https://x", expiresIn: 600, interval: 5 };
    for (const [answer, expected] of [
        [{ ...code, dataFolderMadePrivate: true }, [["ok", "dataFolderMadePrivate"]]],
        [code, []],
    ]) {
        const { ui } = await startLinking({ start_link: () => answer });
        assert.deepEqual(
            ui.notices.map((n) => [n.kind, n.key]),
            expected,
        );
    }
});

test("a failed start shows the error and leaves no timers", async () => {
    const { state, clock, ui } = await startLinking({
        start_link: () => {
            throw { code: "network", message: "refused" };
        },
    });
    assert.equal(state.link, null);
    assert.equal(state.busy, null);
    assert.equal(clock.timeouts.size + clock.intervals.size, 0);
    assert.deepEqual(
        ui.notices.map((n) => [n.key, n.vars]),
        [["errNetwork", { site: "127.0.0.1:9" }]],
    );
});

test("polling: pending waits one interval, a network failure two, other failures end the link", async () => {
    const answers = [
        () => ({ status: "pending" }),
        () => {
            throw { code: "network", message: "timeout" };
        },
        () => ({ status: "pending" }),
        () => {
            throw { code: "server", message: "HTTP 500" };
        },
    ];
    const { clock, state, ui, bridge } = await startLinking({ poll_link: () => answers.shift()() });
    await clock.fireTimeout();
    assert.equal(clock.pendingDelay(), 5000);
    await clock.fireTimeout();
    assert.equal(clock.pendingDelay(), 10000, "twice the interval after a network failure");
    assert.deepEqual(ui.notices, [], "no notice while the site is unreachable");
    await clock.fireTimeout();
    assert.equal(clock.pendingDelay(), 5000);
    await clock.fireTimeout();
    assert.equal(state.link, null);
    assert.equal(clock.timeouts.size + clock.intervals.size, 0);
    assert.deepEqual(
        ui.notices.map((n) => n.key),
        ["errServer"],
    );
    assert.equal(bridge.names().filter((name) => name === "poll_link").length, 4);
});

test("poll delays: the interval, twice it after a network failure, within 1 s to 60 s and never past expiry", async () => {
    const network = () => {
        throw { code: "network", message: "timeout" };
    };
    const pending = () => ({ status: "pending" });
    // A delay of 2^31 ms or more would fire at once: 2147484 s is just past it.
    const huge = 2_147_484;
    const cases = [
        // [interval and expiresIn from the site, answer to the first poll, delay of the first poll, delay after it]
        [5, 600, pending, 5000, 5000],
        [5, 600, network, 5000, 10000],
        [0, 600, pending, 1000, 1000],
        [0, 600, network, 1000, 2000],
        [0.2, 600, network, 1000, 2000],
        [60, 600, pending, 60000, 60000],
        [61, 600, pending, 60000, 60000],
        [huge, 600, pending, 60000, 60000],
        [huge, 600, network, 60000, 120000],
        [huge, huge, pending, 60000, 60000],
        [Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER, network, 60000, 120000],
        // Only the time the code has left: 7 s, then the 2 s left after the first poll.
        [5, 7, pending, 5000, 2000],
        [5, 7, network, 5000, 2000],
        [huge, 90, pending, 60000, 30000],
        [huge, 3, pending, 3000, null],
    ];
    for (const [interval, expiresIn, answer, first, next] of cases) {
        const what = `interval ${interval}, expiresIn ${expiresIn}, ${answer === network ? "network" : "pending"}`;
        const { clock, state } = await startLinking({
            start_link: () => ({ userCode: "C", expiresIn, interval }),
            poll_link: answer,
        });
        assert.equal(clock.pendingDelay(), first, `first poll, ${what}`);
        await clock.fireTimeout();
        if (next === null) {
            assert.equal(state.link, null, `expired at the first poll, ${what}`);
            assert.equal(clock.timeouts.size, 0);
            continue;
        }
        assert.equal(clock.pendingDelay(), next, `second poll, ${what}`);
        assert.ok(state.link, "still waiting");
    }
});

test("the poll timed for the code's expiry ends the link without asking the site", async () => {
    const { clock, state, ui, bridge } = await startLinking({
        start_link: () => ({ userCode: "C", expiresIn: 7, interval: 5 }),
        poll_link: () => ({ status: "pending" }),
    });
    await clock.fireTimeout();
    assert.equal(clock.pendingDelay(), 2000);
    await clock.fireTimeout();
    assert.equal(state.link, null);
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key]),
        [["warn", "linkExpired"]],
    );
    assert.equal(bridge.names().filter((name) => name === "poll_link").length, 1);
    assert.equal(clock.timeouts.size + clock.intervals.size, 0);
});

test("the countdown tick that finds the code expired ends the link with linkExpired at once", async () => {
    const { clock, state, ui, bridge } = await startLinking({ poll_link: () => ({ status: "pending" }) });
    const [tick] = clock.intervals.values();
    clock.time += 599_000;
    tick.fn();
    assert.ok(state.link, "one second left: the link goes on");
    assert.equal(ui.ticks, 1);
    clock.time += 1000;
    tick.fn();
    assert.equal(state.link, null);
    assert.equal(ui.ticks, 1, "no countdown drawn once expired");
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key]),
        [["warn", "linkExpired"]],
    );
    assert.equal(clock.timeouts.size + clock.intervals.size, 0, "no poll left waiting");
    assert.ok(!bridge.names().includes("poll_link"));
});

test("a poll after expiry ends the link with linkExpired without asking the site", async () => {
    const { clock, state, ui, bridge } = await startLinking({ poll_link: () => ({ status: "pending" }) });
    clock.time += 600_000;
    await clock.fireTimeout();
    assert.equal(state.link, null);
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key]),
        [["warn", "linkExpired"]],
    );
    assert.ok(!bridge.names().includes("poll_link"));
    assert.equal(clock.timeouts.size + clock.intervals.size, 0);
});

test("final poll statuses end the link with their warning", async () => {
    const cases = [
        ["denied", "linkDenied"],
        ["expired", "linkExpired"],
        ["consumed", "linkConsumed"],
        ["something-new", "linkConsumed"],
    ];
    for (const [status, key] of cases) {
        const { clock, state, ui } = await startLinking({ poll_link: () => ({ status }) });
        await clock.fireTimeout();
        assert.equal(state.link, null, status);
        assert.deepEqual(
            ui.notices.map((n) => [n.kind, n.key]),
            [["warn", key]],
            status,
        );
        assert.equal(clock.timeouts.size + clock.intervals.size, 0, status);
    }
});

test("approval waits for the running scan before reloading and sending", async () => {
    let linked = false;
    const ctx = setup({
        // The program stores the finished scan, so the reload after approval carries it.
        get_local_pc_profile: () =>
            linked ? { ...linkedState, snapshot: { gpuName: "Scanned" }, lastSyncAt: null } : unlinked,
        start_link: () => ({ userCode: "C", expiresIn: 600, interval: 5 }),
        poll_link: () => ((linked = true), { status: "approved", account: { displayName: "Ada" } }),
        sync_profile: () => ({ lastSyncAt: 77, gpuRecognized: false }),
    });
    const scan = ctx.bridge.hold("scan_pc_hardware");
    await ctx.flows.startUp();
    await settle();
    await ctx.flows.startLink();
    ctx.bridge.calls.length = 0;
    const polled = ctx.clock.fireTimeout();
    await settle();
    assert.equal(ctx.state.link, null);
    assert.deepEqual(ctx.bridge.names(), ["poll_link"], "nothing more until the scan ends");
    scan.resolve({ gpuName: "Scanned", scannedAt: 9 });
    await polled;
    await settle();
    assert.deepEqual(ctx.bridge.names(), ["poll_link", "get_local_pc_profile", "sync_profile"]);
    assert.equal(ctx.state.local.linked, true);
    assert.ok(ctx.ui.notices.some((n) => n.kind === "warn" && n.key === "gpuUnrated" && n.linked));
    assert.ok(!ctx.ui.notices.some((n) => n.key === "linkedOk"), "an unrated card replaces the success text");
});

test("after approval the connect button stays busy until the main screen is drawn", async () => {
    let linked = false;
    const ctx = setup({
        get_local_pc_profile: () => (linked ? { ...linkedState, lastSyncAt: null } : unlinked),
        start_link: () => ({ userCode: "C", expiresIn: 600, interval: 5 }),
        poll_link: () => ((linked = true), { status: "approved" }),
        sync_profile: () => ({ lastSyncAt: 77, gpuRecognized: true }),
    });
    const scan = ctx.bridge.hold("scan_pc_hardware");
    await ctx.flows.startUp();
    await settle();
    await ctx.flows.startLink();
    // What each render showed: the screen and whether the connect button was busy.
    const drawn = [];
    ctx.ui.render = () => drawn.push([ctx.state.local.linked ? "main" : "welcome", ctx.state.busy, ctx.state.link]);
    const polled = ctx.clock.fireTimeout();
    await settle();
    assert.deepEqual(drawn, [["welcome", "link", null]], "the code is gone, the button busy");
    ctx.bridge.calls.length = 0;
    await ctx.flows.startLink();
    assert.deepEqual(ctx.bridge.names(), [], "no second link while the first one is finished");
    scan.resolve(snapshot);
    await polled;
    await settle();
    const firstMain = drawn.findIndex(([screen]) => screen === "main");
    assert.ok(firstMain > 0, JSON.stringify(drawn));
    assert.ok(
        drawn.slice(0, firstMain).every(([, busy]) => busy === "link"),
        JSON.stringify(drawn),
    );
    assert.equal(drawn[firstMain][1], null, "the main screen is drawn with the link finished");
    assert.equal(ctx.state.busy, null);
    assert.deepEqual(
        ctx.ui.notices.map((n) => n.key),
        ["linkedOk"],
    );
});

test("relative times: refreshTimes renders only when the shown times changed", async () => {
    const { flows, ui } = setup({ get_local_pc_profile: () => linkedState, refresh_account: () => linkedState });
    const shown = { text: "Scanned just now|Sent just now" };
    ui.times = () => shown.text;
    await flows.startUp();
    await settle();
    await settle();
    const rendered = ui.renders;
    flows.refreshTimes();
    assert.equal(ui.renders, rendered, "nothing changed: no render");
    shown.text = "Scanned 1 min ago|Sent 1 min ago";
    flows.refreshTimes();
    assert.equal(ui.renders, rendered + 1);
    flows.refreshTimes();
    assert.equal(ui.renders, rendered + 1, "the render took the new times as shown");
});

test("approval end to end: linked state, profile sent, linkedOk on the main screen", async () => {
    let linked = false;
    const ctx = setup({
        get_local_pc_profile: () => (linked ? { ...linkedState, lastSyncAt: null } : unlinked),
        start_link: () => ({ userCode: "C", expiresIn: 600, interval: 5 }),
        poll_link: () => ((linked = true), { status: "approved", account: { displayName: "Ada" } }),
        sync_profile: () => ({ lastSyncAt: 77, gpuRecognized: true }),
    });
    await ctx.flows.startUp();
    await settle();
    await settle();
    await ctx.flows.startLink();
    ctx.bridge.calls.length = 0;
    await ctx.clock.fireTimeout();
    assert.deepEqual(ctx.bridge.names(), ["poll_link", "get_local_pc_profile", "sync_profile"]);
    assert.equal(ctx.state.local.linked, true);
    assert.equal(ctx.state.local.lastSyncAt, 77);
    assert.deepEqual(
        ctx.ui.notices.map((n) => [n.kind, n.key, n.linked]),
        [["ok", "linkedOk", true]],
    );
});

test("approval when the scan failed: no profile is sent", async () => {
    let linked = false;
    const ctx = setup({
        get_local_pc_profile: () => (linked ? { ...linkedState, snapshot: null, lastSyncAt: null } : unlinked),
        scan_pc_hardware: () => {
            throw { code: "storage", message: "read-only" };
        },
        start_link: () => ({ userCode: "C", expiresIn: 600, interval: 5 }),
        poll_link: () => ((linked = true), { status: "approved" }),
    });
    await ctx.flows.startUp();
    await settle();
    await settle();
    await ctx.flows.startLink();
    await ctx.clock.fireTimeout();
    assert.ok(!ctx.bridge.names().includes("sync_profile"));
    assert.equal(ctx.state.local.linked, true);
});

test("cancel stops the timers at once, and a poll answer arriving afterwards is ignored", async () => {
    const { flows, clock, state, ui, bridge } = await startLinking({});
    const poll = bridge.hold("poll_link");
    const polling = clock.fireTimeout();
    flows.cancelLink();
    assert.equal(state.link, null);
    assert.equal(clock.timeouts.size + clock.intervals.size, 0);
    assert.ok(bridge.names().includes("cancel_link"));
    poll.reject({ code: "no_link", message: "No link in progress" });
    await polling;
    assert.deepEqual(ui.notices, []);
    assert.equal(clock.timeouts.size, 0, "no new poll after a cancel");
});

test("Escape cancels a waiting link, else closes the unlink question, else does nothing", async () => {
    const linking = await startLinking({});
    assert.equal(linking.flows.escape(), true);
    assert.equal(linking.state.link, null);
    assert.ok(linking.bridge.names().includes("cancel_link"));
    assert.equal(linking.clock.timeouts.size + linking.clock.intervals.size, 0);
    assert.equal(linking.flows.escape(), false, "nothing left to back out of");

    const { flows, state, bridge } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
    });
    await flows.startUp();
    await settle();
    flows.askUnlink(true);
    // While the unlink runs, Escape cannot take the question back.
    const unlinking = bridge.hold("unlink");
    const running = flows.unlink();
    assert.equal(flows.escape(), false);
    assert.equal(state.confirmUnlink, true);
    unlinking.reject({ code: "network" });
    await running;
    assert.equal(flows.escape(), true);
    assert.equal(state.confirmUnlink, false);
    assert.ok(!bridge.names().includes("cancel_link"));
});

test("cancel_link failures are not looked at", async () => {
    const { flows, state, ui, bridge } = await startLinking({
        cancel_link: () => {
            throw { code: "server", message: "x" };
        },
    });
    flows.cancelLink();
    await settle();
    assert.ok(bridge.names().includes("cancel_link"));
    assert.equal(state.link, null);
    assert.deepEqual(ui.notices, []);
});

test("reopen and games page: failures become notices; the games path follows the language", async () => {
    const { flows, bridge, ui, current } = setup({
        open_verification: () => {
            throw { code: "no_link", message: "No link in progress" };
        },
        open_site: () => null,
    });
    flows.reopen();
    current.locale = "fr";
    flows.openGames();
    await settle();
    assert.deepEqual(bridge.calls, [["open_verification"], ["open_site", { path: "/fr/discover" }]]);
    assert.deepEqual(
        ui.notices.map((n) => n.key),
        ["errServer"],
    );
});

test("no browser: the link keeps going and the page points at the address, in the language of the moment", async () => {
    const noBrowser = { code: "server", message: "Operation not supported" };
    const { flows, state, ui, bridge, current, clock } = await startLinking({
        start_link: () => ({
            userCode: "ABCD-1234",
            verificationUrl: "http://127.0.0.1:9/link?code=ABCD-1234",
            expiresIn: 600,
            interval: 5,
            browserOpened: false,
        }),
        open_verification: () => {
            throw noBrowser;
        },
        open_site: () => {
            throw noBrowser;
        },
    });
    assert.equal(state.link.browserOpened, false);
    assert.equal(clock.pendingDelay(), 5000, "polling goes on");
    assert.deepEqual(ui.notices, []);

    // A reopen that fails too says so and names the address shown with the code.
    state.link.browserOpened = true;
    await flows.reopen();
    assert.equal(state.link.browserOpened, false);
    current.locale = "fr";
    await flows.openGames();
    assert.deepEqual(
        ui.notices.map((n) => [n.kind, n.key, n.vars]),
        [
            ["warn", "browserFailed", { address: "http://127.0.0.1:9/link?code=ABCD-1234" }],
            ["warn", "browserFailed", { address: "http://127.0.0.1:9/fr/discover" }],
        ],
    );
    assert.deepEqual(bridge.names(), ["start_link", "open_verification", "open_site"]);
});

test("copying the address marks it copied until the link ends", async () => {
    const { flows, state } = await startLinking();
    flows.copiedAddress();
    assert.equal(state.link.copied, true);
    flows.cancelLink();
    flows.copiedAddress();
    assert.equal(state.link, null);
});

test("a rescan of a linked PC sends the new profile quietly", async () => {
    const { flows, bridge, state, ui } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
        scan_pc_hardware: () => ({ gpuName: "New", scannedAt: 3 }),
        sync_profile: () => ({ lastSyncAt: 100, gpuRecognized: true }),
    });
    await flows.startUp();
    await settle();
    bridge.calls.length = 0;
    flows.scan();
    await state.scanDone;
    await settle();
    assert.deepEqual(bridge.names(), ["scan_pc_hardware", "sync_profile"]);
    assert.equal(state.local.lastSyncAt, 100);
    assert.deepEqual(ui.notices, []);
});

test("unlink: failure keeps the confirmation open, success takes the new state and says it worked", async () => {
    const answers = [
        () => {
            throw { code: "network", message: "down" };
        },
        () => ({ ...unlinked, snapshot }),
    ];
    const { flows, state, ui } = setup({
        get_local_pc_profile: () => linkedState,
        refresh_account: () => linkedState,
        unlink: () => answers.shift()(),
    });
    await flows.startUp();
    await settle();
    flows.askUnlink(true);
    await flows.unlink();
    assert.equal(state.confirmUnlink, true);
    assert.equal(state.busy, null);
    assert.deepEqual(
        ui.notices.map((n) => n.key),
        ["errNetwork"],
    );
    const clearsBefore = ui.clears;
    await flows.unlink();
    assert.equal(state.confirmUnlink, false);
    assert.equal(state.local.linked, false);
    assert.equal(ui.clears, clearsBefore + 1);
    assert.deepEqual(
        ui.notices.slice(1).map((n) => [n.kind, n.key]),
        [["ok", "unlinkedOk"]],
        "the one word after the notices were cleared says it worked",
    );
});

test("a failed install looks for the update again and keeps the old one when none is found", async () => {
    const checks = [{ version: "0.2.0", notes: "" }, null, { version: "0.2.1", notes: "" }];
    const { flows, state, bridge } = setup({
        check_update: () => checks.shift(),
        install_update: () => {
            throw { code: "network", message: "signature" };
        },
    });
    await flows.startUp();
    await settle();
    await settle();
    assert.deepEqual(state.update, { version: "0.2.0", notes: "" });
    const hold = bridge.hold("install_update");
    const installing = flows.installUpdate();
    assert.equal(state.updateState, "installing");
    hold.reject({ code: "network", message: "signature" });
    await installing;
    assert.equal(state.updateState, "failed");
    assert.deepEqual(state.update, { version: "0.2.0", notes: "" });
    assert.equal(state.updateFailure, "signature", "the program's reason is kept for the banner");
    await flows.installUpdate();
    assert.equal(state.updateState, "failed");
    assert.deepEqual(state.update, { version: "0.2.1", notes: "" });
    assert.deepEqual(bridge.names().filter((name) => name === "check_update").length, 3);
});

test("keyring: while it asks, the page waits on a second call; unreadable stops before the site, retry resumes", async () => {
    const asking = { ...unlinked, keyring: "asking" };
    const unreadable = { ...unlinked, keyring: "unreadable" };
    const answers = [asking, unreadable, linkedState];
    const { flows, bridge, state } = setup({
        get_local_pc_profile: () => answers.shift(),
        refresh_account: () => linkedState,
    });
    await flows.startUp();
    await settle();
    // Asked twice: the first answer says the keyring is asking, the second is its verdict.
    assert.deepEqual(bridge.names().filter((name) => name === "get_local_pc_profile").length, 2);
    assert.equal(state.local.keyring, "unreadable");
    assert.equal(state.local.linked, false);
    assert.ok(!bridge.names().includes("refresh_account"), "a keyring that could not be read is not taken as unlinked");

    await flows.retryKeyring();
    await settle();
    assert.equal(state.local.linked, true);
    assert.equal(state.busy, null);
    assert.deepEqual(bridge.names().slice(-3), ["get_local_pc_profile", "refresh_account", "sync_profile_if_changed"]);
});
