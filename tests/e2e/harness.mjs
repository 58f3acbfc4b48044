// Drives the real program under Xvfb through WebKitWebDriver.
//
// Each launched app gets its own X display, its own WebKitWebDriver and its own
// temporary HOME, so test files can run side by side. WebKitWebDriver starts
// the program with its own environment, which is how a test chooses the
// program's environment: one driver per app.
//
//   const app = await launchApp({ env: { VOXTANE_SITE_URL: site.url } });
//   const outcome = await app.invoke('app_info');   // {resolved, value} or {resolved: false, reason}
//   await app.quit();

import { spawn, execFile } from "node:child_process";
import { mkdtemp, mkdir, rm, writeFile, readFile, readdir, readlink, realpath } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { askX, rootChildren } from "./x-query.mjs";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));
export const artifactsDir = path.join(here, "artifacts");

// The built program; scripts/run-e2e.sh passes it in.
export function programPath() {
    const binary = process.env.VOXTANE_BINARY;
    if (!binary) throw new Error("set VOXTANE_BINARY to the built voxtane-pc-check");
    return path.resolve(binary);
}

// A TCP port that nothing listens on at the moment, on loopback.
export async function freePort() {
    return new Promise((resolve, reject) => {
        const server = createServer();
        server.unref();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

export async function waitFor(what, check, { timeoutMs = 20000, intervalMs = 50 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await check();
        if (value) return value;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
}

// Answers what `promise` answers, or fails once `limitMs` have passed.
export async function answerWithin(promise, limitMs, what) {
    let timer;
    const limit = new Promise((resolve, reject) => {
        timer = setTimeout(() => reject(new Error(`timed out after ${limitMs} ms waiting for ${what}`)), limitMs);
    });
    try {
        return await Promise.race([promise, limit]);
    } finally {
        clearTimeout(timer);
    }
}

// A child process whose output is kept for the test to read.
function startProcess(command, args, options = {}) {
    const child = spawn(command, args, { stdio: ["ignore", "pipe", "pipe"], ...options });
    const output = { stdout: "", stderr: "" };
    child.stdout.on("data", (chunk) => (output.stdout += chunk));
    child.stderr.on("data", (chunk) => (output.stderr += chunk));
    const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
    child.on("error", (error) => (output.stderr += `${error}\n`));
    return { child, output, exited };
}

async function stopProcess(handle) {
    if (handle.child.exitCode !== null || handle.child.signalCode !== null) return;
    handle.child.kill("SIGTERM");
    const timer = setTimeout(() => handle.child.kill("SIGKILL"), 3000);
    await handle.exited;
    clearTimeout(timer);
}

// Runs the program once without a window session and collects what it printed.
export async function runProgram(args, { env = process.env } = {}) {
    const handle = startProcess(programPath(), args, { env });
    const { code, signal } = await handle.exited;
    return { code, signal, stdout: handle.output.stdout, stderr: handle.output.stderr };
}

// The lines of `stderr` that the program itself printed. GTK's accessibility
// bridge warns when the session's accessibility bus, started on demand by the
// test's private bus, does not answer in time; that is the session's trouble,
// not the program's, and it comes and goes with the machine's load.
export function ownLines(stderr) {
    const accessibilityBus =
        /^\(com\.voxtane\.pccheck:\d+\): dbind-WARNING \*\*: [\d:.]+: Couldn't register with accessibility bus: /;
    return stderr.split("\n").filter((line) => line !== "" && !accessibilityBus.test(line));
}

// Starts a private Xvfb and answers its display name (":N"). Xvfb picks the
// number itself and reports it on the given descriptor, so no guessing.
export async function startDisplay({ width = 1280, height = 1024 } = {}) {
    const handle = startProcess("Xvfb", [
        "-displayfd",
        "1",
        "-screen",
        "0",
        `${width}x${height}x24`,
        "-nolisten",
        "tcp",
    ]);
    const number = await waitFor("Xvfb to report its display", () => {
        const line = handle.output.stdout.split("\n")[0];
        if (handle.child.exitCode !== null) throw new Error(`Xvfb failed: ${handle.output.stderr}`);
        return /^\d+$/.test(line) && handle.output.stdout.includes("\n") ? line : null;
    });
    return { name: `:${number}`, width, height, stop: () => stopProcess(handle) };
}

// Starts openbox on an X display and waits until it manages the screen. Its
// output is kept: if it quits or never takes over, the failure says why.
export async function startWindowManager(display, env = process.env) {
    const handle = startProcess("openbox", ["--sm-disable"], { env: { ...env, DISPLAY: display } });
    const said = () => `openbox said: ${handle.output.stderr.trim() || "nothing"}`;
    try {
        await waitFor("the window manager", async () => {
            if (handle.child.exitCode !== null || handle.child.signalCode !== null)
                throw new Error(`openbox quit (${handle.child.exitCode ?? handle.child.signalCode}); ${said()}`);
            const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], {
                env: { ...process.env, DISPLAY: display },
            });
            return /window id/.test(stdout);
        });
    } catch (error) {
        await stopProcess(handle);
        if (/^timed out/.test(error.message)) error.message += `; ${said()}`;
        throw error;
    }
    return { stop: () => stopProcess(handle) };
}

// Starts weston with its headless backend as a private Wayland compositor and
// answers the absolute path of its socket, which clients take as
// WAYLAND_DISPLAY. No X server is involved.
export async function startWayland({ width = 1280, height = 1024 } = {}) {
    const runtime = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-wayland-"));
    const socket = "wayland-e2e";
    const handle = startProcess(
        "weston",
        [
            "--backend=headless-backend.so",
            `--socket=${socket}`,
            `--width=${width}`,
            `--height=${height}`,
            "--idle-time=0",
        ],
        { env: { PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime } },
    );
    const name = path.join(runtime, socket);
    await waitFor("weston to open its socket", async () => {
        if (handle.child.exitCode !== null) throw new Error(`weston failed: ${handle.output.stderr}`);
        return (
            /launching '.*weston-desktop-shell'/.test(handle.output.stderr) && (await readdir(runtime)).includes(socket)
        );
    });
    return {
        name,
        width,
        height,
        log: () => handle.output.stderr,
        stop: async () => {
            await stopProcess(handle);
            await rm(runtime, { recursive: true, force: true });
        },
    };
}

// Follows the lines a child prints on its standard output (a pipe).
export function printedLines(child) {
    const waiting = [];
    const seen = [];
    let text = "";
    child.stdout.on("data", (chunk) => {
        text += chunk;
        for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n")) {
            seen.push(text.slice(0, at));
            text = text.slice(at + 1);
            for (const entry of waiting.splice(0)) entry();
        }
    });
    // Resolves once `line` has been printed `count` times in all.
    return async (line, count = 1) => {
        const deadline = Date.now() + 20000;
        while (seen.filter((each) => each === line).length < count) {
            if (Date.now() > deadline) throw new Error(`the child never printed "${line}" (${count})`);
            await new Promise((resolve) => {
                waiting.push(resolve);
                setTimeout(resolve, 200);
            });
        }
    };
}

// Starts a private session bus and answers its address. The services it
// starts get a runtime folder of the test's own, removed with the bus: the
// document portal, where the machine has it, mounts itself there.
export async function startSessionBus() {
    const runtime = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-bus-"));
    const handle = startProcess("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
        env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime },
    });
    const stop = async () => {
        await stopProcess(handle);
        await unmountBelow(runtime);
        await rm(runtime, { recursive: true, force: true });
    };
    try {
        const address = await waitFor("dbus-daemon to print its address", () => {
            if (handle.child.exitCode !== null) throw new Error(`dbus-daemon failed: ${handle.output.stderr}`);
            return handle.output.stdout.includes("\n") ? handle.output.stdout.split("\n")[0].trim() : null;
        });
        return { address, stop };
    } catch (error) {
        await stop();
        throw error;
    }
}

// A temporary HOME with the XDG folders inside it, so the program writes
// nothing outside the test's own tree.
export async function makeHome() {
    const root = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-"));
    const folders = {
        HOME: root,
        XDG_DATA_HOME: path.join(root, ".local/share"),
        XDG_CONFIG_HOME: path.join(root, ".config"),
        XDG_CACHE_HOME: path.join(root, ".cache"),
        XDG_RUNTIME_DIR: path.join(root, "runtime"),
    };
    for (const folder of Object.values(folders)) await mkdir(folder, { recursive: true, mode: 0o700 });
    return {
        root,
        env: folders,
        remove: async () => {
            await unmountBelow(root);
            await rm(root, { recursive: true, force: true });
        },
    };
}

// Where a machine has the desktop portals installed, the program's start
// brings up the document portal on its session bus, and the portal mounts a
// FUSE file system at the XDG_RUNTIME_DIR of the bus that started it: inside
// the home, or inside the folder of a test's own bus. Nothing may stay
// mounted there, and the folder cannot be removed while it is: detach every
// mount below `root`, the deepest first. A portal that is leaving as its bus
// ends unmounts itself meanwhile; only a mount that stays is an error.
export async function unmountBelow(root) {
    for (const point of (await mountsBelow(root)).reverse()) {
        await run("fusermount3", ["-u", "-z", point])
            .catch(() => run("fusermount", ["-u", "-z", point]))
            .catch(() => run("umount", ["-l", point]))
            .catch(async (error) => {
                if ((await mountsBelow(root)).includes(point)) throw error;
            });
    }
}

// The mount points below `root`, sorted.
async function mountsBelow(root) {
    const mountinfo = await readFile("/proc/self/mountinfo", "utf8");
    return mountinfo
        .split("\n")
        .map((line) =>
            line.split(" ")[4]?.replace(/\\([0-7]{3})/g, (_, octal) => String.fromCharCode(parseInt(octal, 8))),
        )
        .filter((point) => point?.startsWith(`${root}/`))
        .sort();
}

// Makes a recording program the default handler of http and https addresses
// in `home`: every address the program hands to "the browser" is appended,
// one a line, to the returned log file. With `missing`, the handler the
// desktop names is a browser that is not on PATH, so nothing can be opened.
export async function installFakeBrowser(home, { missing = false } = {}) {
    const log = path.join(home.root, "opened-addresses.log");
    const script = path.join(home.root, "fake-browser.sh");
    await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
    const applications = path.join(home.env.XDG_DATA_HOME, "applications");
    await mkdir(applications, { recursive: true });
    const command = missing ? "voxtane-e2e-browser-not-installed" : script;
    await writeFile(
        path.join(applications, "voxtane-fake-browser.desktop"),
        "[Desktop Entry]\nType=Application\nName=Fake Browser\n" +
            `Exec=${command} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
    );
    await writeFile(
        path.join(home.env.XDG_CONFIG_HOME, "mimeapps.list"),
        "[Default Applications]\n" +
            "x-scheme-handler/http=voxtane-fake-browser.desktop\nx-scheme-handler/https=voxtane-fake-browser.desktop\n",
    );
    return {
        log,
        // The addresses opened so far, waiting until at least `count` arrived.
        async opened({ count = 1 } = {}) {
            return waitFor(`${count} opened address(es)`, async () => {
                const lines = (await readFile(log, "utf8").catch(() => "")).split("\n").filter(Boolean);
                return lines.length >= count ? lines : null;
            });
        },
    };
}

// The environment the program runs with: a clean one built from `home`, the
// display, PATH, and whatever the test adds. Nothing else of the caller's
// environment leaks in (no session bus, no real site address).
function programEnvironment(home, display, extra, wayland) {
    const screen = wayland ? { WAYLAND_DISPLAY: wayland, GDK_BACKEND: "wayland" } : { DISPLAY: display };
    const env = { PATH: process.env.PATH, ...screen, ...home.env, ...extra };
    for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
    return env;
}

async function childPids(pid) {
    const pids = [];
    for (const entry of await readdir("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        if (Number(fields[1]) === pid) pids.push(Number(entry));
    }
    return pids;
}

// Every process below `pid`: its children, theirs, and so on.
export async function descendantsOf(pid) {
    const all = [];
    for (const child of await childPids(pid)) all.push(child, ...(await descendantsOf(child)));
    return all;
}

// The program `program` among the descendants of `pid` (the driver starts it
// directly, or through the exit-status wrapper).
async function findProgram(pid, program) {
    for (const child of await childPids(pid)) {
        const exe = await readlink(`/proc/${child}/exe`).catch(() => "");
        if (exe === program) return child;
        const below = await findProgram(child, program);
        if (below) return below;
    }
    return null;
}

// The top-level X windows of process `pid` on `display`, as X sees them.
async function windowsOf(display, pid) {
    const windows = [];
    for (const id of await rootChildren(display)) {
        const props = await askX(display, "xprop", ["-id", id, "_NET_WM_PID", "WM_NAME", "WM_CLASS"]);
        if (props === null || Number(/_NET_WM_PID\(CARDINAL\) = (\d+)/.exec(props)?.[1]) !== pid) continue;
        const info = await askX(display, "xwininfo", ["-id", id]);
        if (info === null) continue;
        const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
        windows.push({
            id,
            title: /WM_NAME\([^)]*\) = "(.*)"/.exec(props)?.[1] ?? null,
            wmClass: [...(/WM_CLASS\(STRING\) = (.*)/.exec(props)?.[1].matchAll(/"([^"]*)"/g) ?? [])].map((m) => m[1]),
            viewable: /Map State: IsViewable/.test(info),
            x: number("Absolute upper-left X"),
            y: number("Absolute upper-left Y"),
            width: number("Width"),
            height: number("Height"),
        });
    }
    return windows;
}

// Starts the program through WebKitWebDriver with `--automation` and answers
// an app handle. Options:
//   env      variables added to the program's clean environment (e.g. VOXTANE_SITE_URL);
//            a variable set to undefined is left out
//   home     a home from makeHome() to reuse (else a new one, removed on quit)
//   display  an X display name to use (else a private Xvfb, stopped on quit)
//   wayland  the socket of a Wayland compositor from startWayland() to use
//            instead of any X display (GDK_BACKEND=wayland, no DISPLAY)
//   args     extra program arguments after --automation
//   program  the program file to start (else the built one, programPath())
//   recordExitStatus  start the program through a small shell wrapper that
//            writes its exit status, readable with app.exitStatus(); use it
//            only when the test ends the program itself (closing the window),
//            since ending the session kills the wrapper, not the program
//   ownEnv   variables that only the program gets, through a small shell
//            wrapper, not the driver that starts it (GIO in the driver would
//            act on them too)
export async function launchApp({
    env = {},
    ownEnv = {},
    home,
    display,
    wayland,
    args = [],
    program,
    recordExitStatus = false,
} = {}) {
    // /proc/PID/exe names the file with every link resolved (a build folder under a linked
    // home, as on image-based systems), so the program is looked for under that name.
    program = await realpath(path.resolve(program ?? programPath()));
    const cleanups = [];
    const cleanup = async () => {
        for (const step of cleanups.reverse()) await step().catch(() => {});
    };
    try {
        let screen = null;
        if (!display && !wayland) {
            screen = await startDisplay();
            cleanups.push(screen.stop);
            display = screen.name;
        }
        if (!home) {
            home = await makeHome();
            cleanups.push(home.remove);
        }
        const programEnv = programEnvironment(home, display, env, wayland);
        const port = await freePort();
        const driverProcess = startProcess("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
            env: programEnv,
        });
        cleanups.push(() => stopProcess(driverProcess));
        const serverUrl = `http://127.0.0.1:${port}`;
        await waitFor("WebKitWebDriver to listen", async () => {
            if (driverProcess.child.exitCode !== null)
                throw new Error(`WebKitWebDriver ended: ${driverProcess.output.stderr}`);
            return fetch(`${serverUrl}/status`).then(
                (answer) => answer.ok,
                () => false,
            );
        });

        let binary = program;
        let statusFile = null;
        const wrapper = Object.entries(ownEnv).map(([name, value]) => `export ${name}='${value}'`);
        if (recordExitStatus) {
            statusFile = path.join(home.root, "exit-status");
            wrapper.push(`'${program}' "$@"`, `echo $? > '${statusFile}'`);
        } else if (wrapper.length > 0) {
            wrapper.push(`exec '${program}' "$@"`);
        }
        if (wrapper.length > 0) {
            binary = path.join(home.root, "start-program.sh");
            await writeFile(binary, `#!/bin/sh\n${wrapper.join("\n")}\n`, { mode: 0o755 });
        }
        const capabilities = new Capabilities();
        capabilities.set("webkitgtk:browserOptions", { binary, args: ["--automation", ...args] });
        const driver = await WebDriver.createSession(new Executor(new HttpClient(serverUrl)), capabilities);
        let pid = null;
        // The next start may share this one's session bus, where a program
        // still ending would take that start for a second launch. One that no
        // longer answers is ended by force, so that it cannot outlive the test.
        cleanups.push(async () => {
            if (!pid) return;
            const ended = () =>
                waitFor("the program to end", async () => !(await processRunning(pid)), { timeoutMs: 5000 });
            await ended().catch(() => {
                process.kill(pid, "SIGKILL");
                return ended();
            });
        });
        // The driver's goodbye waits on the program's GUI thread.
        cleanups.push(() => answerWithin(driver.quit(), 10000, "the driver to end its session"));

        pid = await waitFor("the program to start", () => findProgram(driverProcess.child.pid, program));
        const app = new AppHandle({
            driver,
            driverProcess,
            home,
            display: screen ?? { name: display ?? wayland },
            pid,
            statusFile,
            cleanup,
            environment: programEnv,
        });
        await app.waitForBridge();
        return app;
    } catch (error) {
        await cleanup();
        throw error;
    }
}

// True while process `pid` exists and has not ended.
export async function processRunning(pid) {
    return readFile(`/proc/${pid}/stat`, "utf8").then(
        (stat) => !/^\d+ \(.*\) Z/.test(stat),
        () => false,
    );
}

// The processes, of anyone, running the program file `program`.
export async function processesOf(program) {
    program = await realpath(program);
    const pids = [];
    for (const entry of await readdir("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        if ((await readlink(`/proc/${entry}/exe`).catch(() => "")) === program && (await processRunning(Number(entry))))
            pids.push(Number(entry));
    }
    return pids;
}

class AppHandle {
    constructor({ driver, driverProcess, home, display, pid, statusFile, cleanup, environment }) {
        this.driver = driver;
        // The environment the program was started with, for starting it again alike.
        this.environment = environment;
        this._statusFile = statusFile;
        this.home = home;
        this.display = display;
        this.pid = pid;
        this._driverProcess = driverProcess;
        this._cleanup = cleanup;
    }

    // What the program (and the driver, which shares its streams) printed so far.
    get stderr() {
        return this._driverProcess.output.stderr;
    }

    // A script waits on the program's GUI thread: a held thread never answers
    // the driver, and that must fail the start rather than hang the test.
    async waitForBridge() {
        await answerWithin(
            waitFor("the page and its command bridge", () =>
                this.driver.executeScript('return document.readyState === "complete" && !!window.voxtane'),
            ),
            30000,
            "the window's page to answer the driver (its GUI thread may be held)",
        );
    }

    // Calls window.voxtane.invoke in the page. Answers {resolved: true, value}
    // or {resolved: false, reason}, with members in the order the page saw
    // them. Leave `args` out to call without an argument object.
    async invoke(command, ...args) {
        // The outcome crosses the driver as JSON text: WebDriver hands objects
        // back with their members reordered.
        const text = await this.driver.executeAsyncScript(
            `const [command, hasArgs, args, done] = arguments;
             const call = hasArgs ? window.voxtane.invoke(command, args) : window.voxtane.invoke(command);
             const reply = (outcome) => done(JSON.stringify(outcome));
             call.then((value) => reply({ resolved: true, value }), (reason) => reply({ resolved: false, reason }));`,
            command,
            args.length > 0,
            args[0] ?? null,
        );
        return JSON.parse(text);
    }

    // Runs `source` in the page (not subject to its content security policy).
    async script(source, ...args) {
        return this.driver.executeScript(source, ...args);
    }

    // The program's top-level windows as the X server sees them (title, class, geometry).
    async windows() {
        return (await windowsOf(this.display.name, this.pid)).filter((window) => window.viewable);
    }

    // Saves a PNG of the page into `dir` (tests/e2e/artifacts/) and answers its path.
    async screenshot(name, { dir = artifactsDir } = {}) {
        await mkdir(dir, { recursive: true });
        // The capture is the last painted frame, which can lag behind the page
        // under Xvfb: wait until what the page holds now has been painted.
        await this.driver.executeAsyncScript(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));",
        );
        // The program draws without compositing, and then the driver's capture waits for the next
        // painted frame, which an idle page never paints: keep the page repainting, with an opacity
        // change too small to alter a pixel, until the capture is back.
        await this.driver.executeScript(`
            const style = document.documentElement.style;
            window.__harnessRepaint = setInterval(() => { style.opacity = style.opacity ? '' : '0.9999'; }, 50);`);
        let image;
        try {
            image = await this.driver.takeScreenshot();
        } finally {
            await this.driver.executeScript(
                'clearInterval(window.__harnessRepaint); document.documentElement.style.opacity = "";',
            );
        }
        const file = path.join(dir, `${name}.png`);
        await writeFile(file, Buffer.from(image, "base64"));
        return file;
    }

    // The program's exit status once it has ended (needs recordExitStatus).
    async exitStatus() {
        if (!this._statusFile) throw new Error("launch with recordExitStatus to read the exit status");
        const text = await waitFor("the program to exit", () => readFile(this._statusFile, "utf8").catch(() => null));
        return Number(text.trim());
    }

    // True while the program's process exists.
    async running() {
        return processRunning(this.pid);
    }

    // Ends the session, the program, the driver, the display and the home.
    async quit() {
        await this._cleanup();
    }
}

// A plain HTTP server on 127.0.0.1 that records every request it gets.
export async function startRecordingServer() {
    const { createServer: createHttpServer } = await import("node:http");
    const requests = [];
    const server = createHttpServer((request, response) => {
        requests.push({ method: request.method, url: request.url });
        response.writeHead(200, { "Content-Type": "text/plain", "Access-Control-Allow-Origin": "*" });
        response.end("ok");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address();
    return {
        url: `http://127.0.0.1:${port}`,
        requests,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

// Steps of one test that build on each other, each shown as a subtest of `t`:
// once a step fails the later ones do not run, so one failure is reported
// once instead of cascading, and the test runs alone by its own name.
//
//   const step = stepsOf(t);
//   await step('the code is shown', async () => { ... });
export function stepsOf(t) {
    let failed = false;
    return async (name, body) => {
        if (failed) return;
        await t.test(name, async () => {
            try {
                await body();
            } catch (error) {
                failed = true;
                throw error;
            }
        });
    };
}
