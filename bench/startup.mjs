// Start-up time and memory of the program against WebKit's own MiniBrowser
// showing the same page files from disk: the floor for any WebKitGTK program.
//
//   node bench/startup.mjs [--runs N] [--settle-ms MS] [--binary PATH] [--minibrowser PATH] [--smaps DIR]
//
// The MiniBrowser runs twice over: in the drawing mode our program uses (no
// OpenGL compositing, WEBKIT_DISABLE_COMPOSITING_MODE=1), which is the fair
// comparison and the one with targets, and in WebKit's default mode, for
// reference. All run under one private Xvfb, each with its own temporary HOME,
// started by WebKitWebDriver in the same way; runs alternate between them,
// after one warm-up run each that is not counted. Medians are printed with the
// ratios ours / MiniBrowser. Nothing is sent anywhere but 127.0.0.1.

import { spawn } from "node:child_process";
import { cp, mkdir, mkdtemp, readFile, readdir, readlink, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";

import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { freePort, makeHome, processesOf, startDisplay, startSessionBus } from "../tests/e2e/harness.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const webkitHelpers = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1";
const targets = { startup: 1.0, memory: 1.0 };

const { values: options } = parseArgs({
    options: {
        runs: { type: "string", default: "7" },
        "settle-ms": { type: "string", default: "2000" },
        binary: {
            type: "string",
            default: process.env.VOXTANE_BINARY ?? path.join(root, "build/src/shell/voxtane-pc-check"),
        },
        minibrowser: { type: "string", default: path.join(webkitHelpers, "MiniBrowser") },
        // Where to keep each measured process's /proc/PID/smaps as it was sampled,
        // to see which mappings the memory is in.
        smaps: { type: "string" },
    },
});
const runs = Number(options.runs);
const settleMs = Number(options["settle-ms"]);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, check, timeoutMs = 30000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await sleep(25);
    }
}

// The moment the welcome screen has been drawn, by the page's clock (Unix ms):
// the document has loaded, #welcome is shown and has a box, and a frame has
// been painted since (the second animation frame after the first one that saw
// it). Checked on every frame inside the page, so no driver round trip sits
// between the change and its observation. The same test serves both
// programs; in the MiniBrowser the page has no bridge, so its first render
// follows the failed calls and shows the welcome screen all the same.
const welcomeDrawnScript = `
    const done = arguments[arguments.length - 1];
    const shown = () => {
        const welcome = document.getElementById('welcome');
        return document.readyState === 'complete' && welcome && !welcome.hidden && welcome.getClientRects().length > 0;
    };
    const check = () => {
        if (!shown()) return requestAnimationFrame(check);
        const navigation = performance.getEntriesByType('navigation')[0];
        const at = (ms) => (navigation ? performance.timeOrigin + ms : NaN);
        // WebKit's own timing of the page's load, for the profile: when the
        // navigation started, when the document arrived, when it was parsed
        // (its script modules fetched and run), and when the load ended.
        const phases = {
            navigationMs: at(0),
            documentMs: at(navigation?.responseEnd),
            parsedMs: at(navigation?.domContentLoadedEventEnd),
            loadedMs: at(navigation?.loadEventEnd),
            shownMs: Date.now(),
        };
        requestAnimationFrame(() => requestAnimationFrame(() => done([Date.now(), phases])));
    };
    check();`;

// --- processes ------------------------------------------------------------

async function allProcesses() {
    const table = [];
    for (const entry of await readdir("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => null);
        if (!stat) continue;
        const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        table.push({ pid: Number(entry), parent, exe: await readlink(`/proc/${entry}/exe`).catch(() => "") });
    }
    return table;
}

function descendants(table, pid) {
    const found = [];
    const walk = (parent) => {
        for (const process of table.filter((p) => p.parent === parent)) {
            found.push(process);
            walk(process.pid);
        }
    };
    walk(pid);
    return found;
}

// The launched program and WebKit's helper processes below it. Short-lived
// children of our own (the scan's probing tools) are not counted: they come
// and go while the page runs and are no part of what stays in memory.
async function programProcesses(driverPid, binary) {
    const table = await allProcesses();
    const program = descendants(table, driverPid).find((p) => p.exe === binary);
    if (!program) return [];
    const helpers = descendants(table, program.pid).filter((p) => path.basename(p.exe).startsWith("WebKit"));
    return [program, ...helpers];
}

// Proportional set size and the private dirty part of one process, in KiB.
// PSS splits each shared page among all processes that map it, so it drops
// while other WebKit programs run on the machine and map the same libraries;
// private dirty memory (heap, caches, buffers) does not move with them, which
// makes it the steadier figure for comparing two builds.
async function memoryKiB(pid) {
    const text = await readFile(`/proc/${pid}/smaps_rollup`, "utf8").catch(() => "");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    return { pss: field("Pss"), dirty: field("Private_Dirty") };
}

// Keeps the process's smaps in the --smaps folder, named by program, sample and process.
async function keepSmaps(subject, name, pid) {
    const text = await readFile(`/proc/${pid}/smaps`, "utf8").catch(() => "");
    const program = subject.name.replace(/[^A-Za-z0-9]+/g, "-");
    const file = `${program}.${subject.samples.length}.${name}.smaps`;
    await mkdir(options.smaps, { recursive: true });
    await writeFile(path.join(options.smaps, file), text);
}

// WebKit processes on the machine that belong to neither program measured.
async function otherWebKitProcesses(ownPids) {
    return (await allProcesses()).filter(
        (p) =>
            !ownPids.includes(p.pid) && path.basename(p.exe).startsWith("WebKit") && !p.exe.endsWith("WebKitWebDriver"),
    ).length;
}

// --- one run --------------------------------------------------------------

function startDriver(env) {
    const child = spawn("WebKitWebDriver", [`--port=${env.port}`, "--host=127.0.0.1"], {
        env: env.vars,
        stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on("exit", resolve));
    return { child, exited, stderr: () => stderr };
}

async function stopDriver(driver) {
    if (driver.child.exitCode !== null || driver.child.signalCode !== null) return;
    driver.child.kill("SIGTERM");
    const timer = setTimeout(() => driver.child.kill("SIGKILL"), 3000);
    await driver.exited;
    clearTimeout(timer);
}

// Starts `subject` through a fresh WebKitWebDriver, waits for the drawn
// welcome screen, lets the page settle and samples the memory. `beforeClose`
// runs while the program is still up.
async function runOnce(subject, display, beforeClose = null) {
    const port = await freePort();
    const vars = { PATH: process.env.PATH, DISPLAY: display, NO_AT_BRIDGE: "1", ...subject.home.env, ...subject.env };
    const driverProcess = startDriver({ port, vars });
    const serverUrl = `http://127.0.0.1:${port}`;
    let session = null;
    try {
        await waitFor("WebKitWebDriver to listen", () =>
            fetch(`${serverUrl}/status`).then(
                (answer) => answer.ok,
                () => false,
            ),
        );
        const capabilities = new Capabilities();
        capabilities.set("webkitgtk:browserOptions", {
            binary: subject.binary,
            args: ["--automation", ...subject.args],
        });

        const started = Date.now();
        session = await WebDriver.createSession(new Executor(new HttpClient(serverUrl)), capabilities);
        await session.getSession();
        const sessionMs = Date.now() - started;
        if (subject.url) await session.get(subject.url);
        const [drawn, phases] = await session.executeAsyncScript(welcomeDrawnScript);
        const firstRenderMs = drawn - started;
        const since = Object.fromEntries(
            Object.entries(phases).map(([name, at]) => [name, at === null ? NaN : Math.round(at - started)]),
        );
        const loadedMs = since.loadedMs;

        await sleep(settleMs);
        const processes = await programProcesses(driverProcess.child.pid, subject.binary);
        if (processes.length === 0) throw new Error("no process found below the driver");
        const perProcess = {};
        let pss = 0;
        let dirty = 0;
        for (const process of processes) {
            const name = path.basename(process.exe);
            const memory = await memoryKiB(process.pid);
            if (options.smaps) await keepSmaps(subject, name, process.pid);
            perProcess[name] = (perProcess[name] ?? 0) + memory.pss;
            pss += memory.pss;
            dirty += memory.dirty;
        }
        const others = await otherWebKitProcesses(processes.map((p) => p.pid));
        if (beforeClose) await beforeClose();
        return { firstRenderMs, sessionMs, loadedMs, phases: since, pssKiB: pss, dirtyKiB: dirty, perProcess, others };
    } catch (error) {
        throw new Error(`${subject.name}: ${error.message}\n${driverProcess.stderr()}`);
    } finally {
        if (session) await session.quit().catch(() => {});
        await stopDriver(driverProcess);
        // The next run shares the session bus, where a program still ending
        // would take that run for a second start of itself.
        await waitFor("the program to end", async () => (await processesOf(subject.binary)).length === 0, 5000).catch(
            () => {},
        );
    }
}

// --- set-up and report ----------------------------------------------------

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function stateHasSnapshot(home) {
    const file = path.join(home.env.XDG_DATA_HOME, "com.voxtane.pccheck", "state.json");
    return readFile(file, "utf8").then(
        (text) => {
            try {
                return Boolean(JSON.parse(text).snapshot);
            } catch {
                return false;
            }
        },
        () => false,
    );
}

async function main() {
    const binary = path.resolve(options.binary);
    await readFile(binary).catch(() => {
        throw new Error(`no program at ${binary}: build it first (or set VOXTANE_BINARY)`);
    });

    const screen = await startDisplay();
    // A desktop session has a session bus, which the program registers on at
    // start; without one GLib would start its own for the display.
    const bus = await startSessionBus();
    const pageDir = await mkdtemp(path.join(tmpdir(), "voxtane-bench-page-"));
    const homes = [];
    try {
        await cp(path.join(root, "ui"), pageDir, { recursive: true });
        const ours = {
            name: "voxtane-pc-check",
            binary,
            home: await makeHome(),
            // Loopback, and nothing listens there: the page's site calls fail at once.
            env: { VOXTANE_SITE_URL: `http://127.0.0.1:${await freePort()}`, DBUS_SESSION_BUS_ADDRESS: bus.address },
            args: [],
            samples: [],
        };
        const miniBrowser = async (name, env) => ({
            name,
            binary: path.resolve(options.minibrowser),
            home: await makeHome(),
            env: { ...env, DBUS_SESSION_BUS_ADDRESS: bus.address },
            // The page's script modules are fetched like any module; from a
            // file:// page that needs file access allowed.
            args: ["--allow-file-access-from-file-urls=true"],
            url: pathToFileURL(path.join(pageDir, "index.html")).href,
            samples: [],
        });
        // Drawn on the CPU like our program: the fair baseline.
        const mini = await miniBrowser("MiniBrowser, same drawing mode", { WEBKIT_DISABLE_COMPOSITING_MODE: "1" });
        // WebKit's default, compositing through OpenGL (Mesa's software renderer here).
        const miniDefault = await miniBrowser("MiniBrowser, default mode", {});
        homes.push(ours.home, mini.home, miniDefault.home);

        // Warm-up: fills the file cache and each HOME's caches, and lets our
        // first run finish its scan, so the measured runs are those of a
        // returning user whose PC is already scanned.
        process.stderr.write("warm-up ");
        await runOnce(ours, screen.name, () =>
            waitFor("the first scan to be saved", () => stateHasSnapshot(ours.home), 60000),
        );
        await runOnce(mini, screen.name);
        await runOnce(miniDefault, screen.name);

        // Each run turns the order by one, so that no program always follows the same one.
        const subjects = [ours, mini, miniDefault];
        for (let run = 0; run < runs; run += 1) {
            process.stderr.write(`${run + 1} `);
            const order = [...subjects.slice(run % 3), ...subjects.slice(0, run % 3)];
            for (const subject of order) subject.samples.push(await runOnce(subject, screen.name));
        }
        process.stderr.write("\n");
        report(ours, mini, { withTargets: true });
        console.log();
        report(ours, miniDefault, { withTargets: false });
        console.log();
        phaseReport(subjects);
        const others = Math.max(...subjects.flatMap((subject) => subject.samples.map((s) => s.others)));
        if (others > 0)
            console.log(
                `note: up to ${others} other WebKit processes ran on this machine meanwhile; they share library pages and lower PSS (not private dirty)`,
            );
    } finally {
        for (const home of homes) await home.remove();
        await rm(pageDir, { recursive: true, force: true });
        await bus.stop();
        await screen.stop();
    }
}

function summary(subject) {
    return {
        firstRenderMs: median(subject.samples.map((s) => s.firstRenderMs)),
        sessionMs: median(subject.samples.map((s) => s.sessionMs)),
        loadedMs: median(subject.samples.map((s) => s.loadedMs)),
        pssMiB: median(subject.samples.map((s) => s.pssKiB)) / 1024,
        dirtyMiB: median(subject.samples.map((s) => s.dirtyKiB)) / 1024,
        perProcess: Object.fromEntries(
            Object.keys(subject.samples[0].perProcess).map((name) => [
                name,
                median(subject.samples.map((s) => s.perProcess[name] ?? 0)) / 1024,
            ]),
        ),
    };
}

const pad = (text, width) => String(text).padStart(width);

function report(ours, mini, { withTargets }) {
    const a = summary(ours);
    const b = summary(mini);
    const startupRatio = a.firstRenderMs / b.firstRenderMs;
    const memoryRatio = a.pssMiB / b.pssMiB;
    const verdict = (ratio, target) =>
        withTargets ? `${pad(`<= ${target}`, 9)}  ${ratio <= target ? "met" : "missed"}` : "";

    console.log(`ours against ${mini.name}${withTargets ? "" : " (for reference, no target)"}:`);
    console.log(`Medians of ${runs} alternating runs each (after one warm-up run each), settle ${settleMs} ms`);
    console.log(
        `${"measure".padEnd(28)}${pad("ours", 10)}${pad("MiniBrowser", 13)}${pad("ratio", 8)}${withTargets ? pad("target", 9) : ""}`,
    );
    console.log(
        `${"first render (ms)".padEnd(28)}${pad(a.firstRenderMs.toFixed(0), 10)}${pad(b.firstRenderMs.toFixed(0), 13)}` +
            `${pad(startupRatio.toFixed(2), 8)}${verdict(startupRatio, targets.startup)}`,
    );
    console.log(
        `${"memory, PSS summed (MiB)".padEnd(28)}${pad(a.pssMiB.toFixed(1), 10)}${pad(b.pssMiB.toFixed(1), 13)}` +
            `${pad(memoryRatio.toFixed(2), 8)}${verdict(memoryRatio, targets.memory)}`,
    );
    const row = (label, x, y) =>
        console.log(`${label.padEnd(28)}${pad(x, 10)}${pad(y, 13)}${pad((x / y).toFixed(2), 8)}`);
    console.log("details, without targets:");
    row("  session created (ms)", a.sessionMs, b.sessionMs);
    row("  document loaded (ms)", a.loadedMs, b.loadedMs);
    row("  memory, private dirty (MiB)", a.dirtyMiB.toFixed(1), b.dirtyMiB.toFixed(1));
    for (const [subject, figures] of [
        [ours, a],
        [mini, b],
    ]) {
        const parts = Object.entries(figures.perProcess).map(([name, mib]) => `${name} ${mib.toFixed(1)}`);
        console.log(`  ${subject.name} PSS by process (MiB): ${parts.join(", ")}`);
        console.log(
            `  ${subject.name} first render per run (ms): ${subject.samples.map((s) => s.firstRenderMs).join(" ")}`,
        );
    }
}

// Where the time to the first render goes, by WebKit's own timing of the
// page: medians in ms from the session request, and each step's share.
function phaseReport(subjects) {
    const steps = [
        ["session created", (s) => s.sessionMs],
        ["navigation started", (s) => s.phases.navigationMs],
        ["document received", (s) => s.phases.documentMs],
        ["document parsed, modules run", (s) => s.phases.parsedMs],
        ["load event ended", (s) => s.phases.loadedMs],
        ["welcome screen shown", (s) => s.phases.shownMs],
        ["first render", (s) => s.firstRenderMs],
    ];
    console.log("time line of the first render (medians, ms from the session request):");
    console.log(
        `${"".padEnd(28)}${subjects.map((subject) => pad(subject.name.replace("MiniBrowser, ", "Mini, "), 24)).join("")}`,
    );
    for (const [label, pick] of steps) {
        const cells = subjects.map((subject) => pad(median(subject.samples.map(pick)).toFixed(0), 24));
        console.log(`${`  ${label}`.padEnd(28)}${cells.join("")}`);
    }
}

main().catch((error) => {
    console.error(error.message);
    process.exit(1);
});
