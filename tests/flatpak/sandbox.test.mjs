// The installed Flatpak in its real sandbox, run by scripts/test-flatpak.sh
// inside a private session bus with the desktop's portals, an unlocked
// gnome-keyring and Xvfb. The window is driven through WebKitWebDriver, which
// runs inside the sandbox beside the program; the stand-in site and the
// stand-in browser run on the host.
//
// Environment (set by the script): HOME (where Flatpak keeps ~/.var/app,
// and nothing else), DISPLAY, VOXTANE_SITE_BINARY, VOXTANE_BROWSER_LOG (where the browser the
// host's desktop opens writes each address).

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { readFile, readdir, rename, writeFile } from "node:fs/promises";
import { createServer, request as httpRequest } from "node:http";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";

import { Capabilities, WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { messages } from "../../ui/messages.js";
import { freePort, waitFor } from "../e2e/harness.mjs";
import { press, until } from "../e2e/page.mjs";
import { startSite } from "../e2e/site.mjs";

const run = promisify(execFile);
const APP_ID = "com.voxtane.pccheck";
const home = process.env.HOME;
const appHome = path.join(home, ".var/app", APP_ID);
const browserLog = process.env.VOXTANE_BROWSER_LOG;

// Runs a command in the app's sandbox and answers what it printed.
async function inSandbox(command, args, { env = {} } = {}) {
    const flags = Object.entries(env).map(([name, value]) => `--env=${name}=${value}`);
    return run("flatpak", ["run", ...flags, `--command=${command}`, APP_ID, ...args], { timeout: 60000 });
}

function osRelease(text) {
    const fields = {};
    for (const line of text.split("\n")) {
        const match = /^([A-Z_]+)=(.*)$/.exec(line);
        if (match) fields[match[1]] = match[2].replace(/^"(.*)"$/, "$1");
    }
    return fields;
}

// The program in its window, started by a WebKitWebDriver in the sandbox.
async function launchInSandbox(env) {
    const port = await freePort();
    const flags = Object.entries(env).map(([name, value]) => `--env=${name}=${value}`);
    const driverProcess = spawn(
        "flatpak",
        ["run", ...flags, "--command=WebKitWebDriver", APP_ID, `--port=${port}`, "--host=127.0.0.1"],
        { stdio: ["ignore", "pipe", "pipe"] },
    );
    // Passed on rather than inherited: a sandbox left running would keep the
    // test's own output open, and the test runner would wait for it forever.
    driverProcess.stdout.on("data", (chunk) => process.stderr.write(chunk));
    driverProcess.stderr.on("data", (chunk) => process.stderr.write(chunk));
    const ended = new Promise((resolve) => driverProcess.on("exit", resolve));
    // The sandbox's processes outlive `flatpak run` when it is killed, and its
    // leader takes no SIGTERM: `flatpak kill` ends the instance itself.
    const stopDriver = async () => {
        await run("flatpak", ["kill", APP_ID]).catch(() => {});
        driverProcess.kill("SIGKILL");
        await ended;
        driverProcess.stdout.destroy();
        driverProcess.stderr.destroy();
    };
    const serverUrl = `http://127.0.0.1:${port}`;
    let driver;
    try {
        await waitFor(
            "WebKitWebDriver in the sandbox to listen",
            async () => {
                if (driverProcess.exitCode !== null) throw new Error("WebKitWebDriver ended");
                return fetch(`${serverUrl}/status`).then(
                    (answer) => answer.ok,
                    () => false,
                );
            },
            { timeoutMs: 60000 },
        );
        const capabilities = new Capabilities();
        capabilities.set("webkitgtk:browserOptions", { binary: "/app/bin/voxtane-pc-check", args: ["--automation"] });
        driver = await WebDriver.createSession(new Executor(new HttpClient(serverUrl)), capabilities);
    } catch (error) {
        await stopDriver();
        throw error;
    }
    const app = {
        driver,
        script: (source, ...args) => driver.executeScript(source, ...args),
        async invoke(command) {
            const text = await driver.executeAsyncScript(
                `const [command, done] = arguments;
                 window.voxtane.invoke(command).then(
                     (value) => done(JSON.stringify({ resolved: true, value })),
                     (reason) => done(JSON.stringify({ resolved: false, reason })));`,
                command,
            );
            return JSON.parse(text);
        },
        async quit() {
            await driver.quit().catch(() => {});
            await stopDriver();
        },
    };
    try {
        await waitFor(
            "the page and its command bridge",
            () => driver.executeScript('return document.readyState === "complete" && !!window.voxtane'),
            { timeoutMs: 60000 },
        );
    } catch (error) {
        await app.quit();
        throw error;
    }
    return app;
}

// Every file below `root`, as paths relative to it.
async function filesBelow(root) {
    const entries = await readdir(root, { recursive: true, withFileTypes: true }).catch(() => []);
    return entries
        .filter((entry) => !entry.isDirectory())
        .map((entry) => path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)));
}

// The proxy that the program's HTTP goes through (http_proxy and https_proxy
// in the sandbox): it passes plain requests on, refuses tunnels, and records
// the host of each. Whatever the program asks of a server other than the site
// (an update check, say) shows up in `hosts`.
async function startRecordingProxy() {
    const hosts = [];
    const server = createServer((request, response) => {
        const target = new URL(request.url);
        hosts.push(target.host);
        const upstream = httpRequest(target, { method: request.method, headers: request.headers }, (answer) => {
            response.writeHead(answer.statusCode, answer.headers);
            answer.pipe(response);
        });
        upstream.on("error", () => response.destroy());
        request.pipe(upstream);
    });
    server.on("connect", (request, socket) => {
        hosts.push(request.url);
        socket.end("HTTP/1.1 403 Forbidden\r\n\r\n");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}`,
        hosts,
        stop() {
            server.closeAllConnections();
            server.close();
        },
    };
}

let site;
let proxy;
let env;
before(async () => {
    site = await startSite({ interval: 1 });
    proxy = await startRecordingProxy();
    env = { VOXTANE_SITE_URL: site.url, http_proxy: proxy.url, https_proxy: proxy.url };
});
after(() => {
    proxy?.stop();
    return site?.stop();
});

test("--scan reports the host's system, not the runtime's", async () => {
    const host = osRelease(await readFile("/etc/os-release", "utf8"));
    const runtime = osRelease((await inSandbox("cat", ["/etc/os-release"])).stdout);
    assert.notEqual(runtime.NAME, host.NAME, "the sandbox's /etc/os-release is the runtime's");
    const { stdout } = await inSandbox("voxtane-pc-check", ["--scan"]);
    const snapshot = JSON.parse(stdout);
    assert.ok(snapshot.osName.includes(host.NAME), `osName ${snapshot.osName}, host ${host.NAME}`);
    assert.ok(!snapshot.osName.includes(runtime.NAME), snapshot.osName);
});

test("the bundled vulkaninfo and amdgpu.ids are where the scan looks", async () => {
    const { stdout } = await inSandbox("sh", [
        "-c",
        'command -v vulkaninfo; IFS=:; for d in $XDG_DATA_DIRS; do [ -f "$d/libdrm/amdgpu.ids" ] && echo "$d/libdrm/amdgpu.ids"; done',
    ]);
    const [vulkaninfo, ids] = stdout.trim().split("\n");
    assert.equal(vulkaninfo, "/app/bin/vulkaninfo");
    assert.equal(ids, "/app/share/libdrm/amdgpu.ids");
    // It runs against the runtime's Vulkan loader and drivers, without a
    // display, as the scan runs it. (Flatpak sets DISPLAY after its own
    // --unset-env, so the sandbox's shell unsets it.)
    const summary = await inSandbox("sh", ["-c", "unset DISPLAY WAYLAND_DISPLAY; exec vulkaninfo --summary"]);
    assert.match(summary.stdout, /deviceName\s*=/);
});

test("the window shows the welcome screen; no update is offered", async () => {
    const app = await launchInSandbox(env);
    try {
        const welcome = await until(app, "the welcome screen", (v) => v.screen === "welcome", {
            timeoutMs: 60000,
        });
        assert.equal(welcome.welcomeTitle, "Connect this PC to your account");
        // The token would go to libsecret's keyring file, locked by the Secret
        // portal's key: the page says so, and the link check below holds it to it.
        assert.equal(welcome.privacyToken, messages.en.neverBodyAppKeyring);
        // Flathub updates the program; the proxy's record (checked after the
        // link) shows that no update check went out either.
        assert.deepEqual(await app.invoke("check_update"), { resolved: true, value: null });
        const banner = await app.script(
            "const b = document.getElementById('update'); return !b.hidden && b.getClientRects().length > 0;",
        );
        assert.equal(banner, false);
        // The About dialog's list of the files the program writes names the
        // places it has in the sandbox.
        const { value: files } = await app.invoke("app_files");
        assert.deepEqual(
            files.filter((file) => !file.path.startsWith(`${appHome}/`)),
            [],
            JSON.stringify(files),
        );
        assert.ok(files.length >= 3, JSON.stringify(files));
    } finally {
        await app.quit();
    }
});

test("with no browser on the host, the page offers the address instead of saying a page opened", async () => {
    // The host's desktop names a browser that is not installed, as the window
    // tests do: the portal takes the request, fails to start it, and no
    // browser opens. Taking the default away instead would leave the portal
    // to whatever browser the machine has.
    const desktopFile = path.join(process.env.XDG_DATA_HOME, "applications/voxtane-test-browser.desktop");
    const installed = await readFile(desktopFile, "utf8");
    await rename(desktopFile, `${desktopFile}.away`);
    await writeFile(desktopFile, installed.replace(/^Exec=.*$/m, "Exec=voxtane-test-browser-not-installed %u"));
    let app;
    try {
        app = await launchInSandbox(env);
        await until(app, "the welcome screen", (v) => v.screen === "welcome", { timeoutMs: 60000 });
        await press(app, "Connect to my account");
        const linking = await until(app, "the link code", (v) => v.code !== null, { timeoutMs: 30000 });
        const pending = await site.pendingCode();
        assert.equal(linking.verifyAddress, `${site.url}/link?code=${pending.userCode}`);
        assert.equal(linking.codeBlock[1], messages.en.codeHelpNoBrowser);
        // A new try waits for the portal's answer too, not only for it to take the request.
        await press(app, messages.en.reopenBrowser);
        const retried = await until(app, "the notice", (v) => v.notice !== null, { timeoutMs: 30000 });
        assert.deepEqual(retried.notice, {
            box: "welcome-notice",
            kind: "warn",
            text: messages.en.browserFailed.replace("{address}", linking.verifyAddress),
        });
        assert.equal(await readFile(browserLog, "utf8").catch(() => ""), "");
        // The next check expects the site to have one code waiting, its own.
        await site.control("deny", { userCode: pending.userCode });
        await until(app, "the refusal", (v) => v.notice?.kind === "warn" && v.screen === "welcome");
    } finally {
        // Whatever failed above, no code is left waiting (refused twice is still refused).
        await site.control("deny", {}).catch(() => {});
        await app?.quit();
        await rename(`${desktopFile}.away`, desktopFile);
    }
});

test("linking opens the browser through the portal, stores the token, and a new start is linked", async () => {
    let app = await launchInSandbox(env);
    try {
        await until(app, "the welcome screen", (v) => v.screen === "welcome", { timeoutMs: 60000 });
        await press(app, "Connect to my account");
        const linking = await until(app, "the link code", (v) => v.code !== null);
        const pending = await site.pendingCode();
        assert.equal(linking.code, pending.userCode);
        assert.equal(linking.codeBlock[1], messages.en.codeHelp);
        // The host's default browser got the approval page from the portal.
        const opened = await waitFor("the stand-in browser to be opened", async () => {
            const lines = (await readFile(browserLog, "utf8").catch(() => "")).split("\n").filter(Boolean);
            return lines.length > 0 && lines;
        });
        assert.equal(opened.length, 1);
        assert.ok(opened[0].startsWith(`${site.url}/`) && opened[0].includes(pending.userCode), opened[0]);

        await site.control("approve", { userCode: pending.userCode });
        const linked = await until(app, "the main screen", (v) => v.screen === "main" && v.account !== null, {
            timeoutMs: 30000,
        });
        assert.match(linked.account, /Linked to/);
        const profile = await app.invoke("get_local_pc_profile");
        // The Secret portal answered, so libsecret keeps the token in its
        // file in the sandbox's data folder.
        assert.equal(profile.value.tokenLocation, "keyring");
        const keyrings = await filesBelow(path.join(appHome, "data/keyrings"));
        assert.ok(keyrings.length > 0, "libsecret's file in the app's data folder");
        const fallbackFiles = (await filesBelow(appHome)).filter((file) => file.includes("device-token"));
        assert.deepEqual(fallbackFiles, []);
        assert.equal((await site.get("state")).tokens.length, 1);
    } finally {
        await app.quit();
    }

    app = await launchInSandbox(env);
    try {
        const again = await until(app, "the main screen again", (v) => v.screen === "main", {
            timeoutMs: 60000,
        });
        assert.match(again.account, /Linked to/);
    } finally {
        await app.quit();
    }
    // Every request of the program, since the first start, went to the site.
    assert.deepEqual([...new Set(proxy.hosts)], [new URL(site.url).host]);
});

test("the program's files are under ~/.var/app/com.voxtane.pccheck", async () => {
    const files = await filesBelow(appHome);
    for (const expected of ["data/com.voxtane.pccheck/state.json", ".local/state/com.voxtane.pccheck/window.json"]) {
        assert.ok(files.includes(expected), `${expected} among ${files.join(", ")}`);
    }
    // The desktop's own services (the keyring, the portals' permission
    // store, the browser) keep their files outside HOME, so whatever else
    // is in it came from the sandbox.
    const outside = (await filesBelow(home)).filter((file) => !file.startsWith(`.var/app/${APP_ID}/`));
    assert.deepEqual(outside, []);
});
