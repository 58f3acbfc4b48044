// The real window under Xvfb: its settings, the command bridge as the page
// sees it, and what the page's content security policy lets through.

import assert from "node:assert/strict";
import { hostname } from "node:os";
import { createServer } from "node:net";
import { test } from "node:test";

import { installFakeBrowser, launchApp, makeHome, startRecordingServer, stepsOf } from "./harness.mjs";

// Steps pushed on the returned list run after test `t`, the last pushed first.
function afterLastFirst(t) {
    const cleanups = [];
    t.after(async () => {
        for (const cleanup of cleanups.reverse()) await cleanup().catch(() => {});
    });
    return cleanups;
}

test("the window and its command bridge", async (t) => {
    // The site address is the recording server, so anything the page or
    // the browser opener reaches for lands there and nowhere else.
    const cleanups = afterLastFirst(t);
    const site = await startRecordingServer();
    cleanups.push(() => site.close());
    const home = await makeHome();
    cleanups.push(() => home.remove());
    const browser = await installFakeBrowser(home);
    const app = await launchApp({ home, env: { VOXTANE_SITE_URL: `${site.url}///` } });
    cleanups.push(async () => {
        await app.screenshot("shell-window").catch(() => {});
        await app.quit();
    });
    const step = stepsOf(t);

    await step(
        "opens one window titled Voxtane PC Check at 1040 x 720, centred, showing the embedded page",
        async () => {
            const windows = await app.windows();
            assert.equal(windows.length, 1);
            const [window] = windows;
            assert.equal(window.title, "Voxtane PC Check");
            assert.deepEqual([window.width, window.height], [1040, 720]);
            assert.deepEqual([window.x, window.y], [(app.display.width - 1040) / 2, (app.display.height - 720) / 2]);
            assert.deepEqual(await app.script("return [location.href, innerWidth, innerHeight]"), [
                "voxtane://app/index.html",
                1040,
                720,
            ]);
        },
    );

    await step("app_info answers the six members in order, with the site address stripped of its slashes", async () => {
        const outcome = await app.invoke("app_info");
        assert.equal(outcome.resolved, true);
        assert.equal(
            JSON.stringify(outcome.value),
            JSON.stringify({
                platformName: "Voxtane",
                siteUrl: site.url,
                version: "0.1.1",
                os: "linux",
                flatpak: false,
                deviceName: hostname(),
            }),
        );
    });

    await step("calls that never reach a command reject with a plain text", async () => {
        const cases = [
            { name: "name in other case", call: ["App_Info"], mentions: ["App_Info"] },
            { name: "name with a trailing space", call: ["app_info "] },
            { name: "open_site without arguments", call: ["open_site"], mentions: ["path", "open_site"] },
            { name: "open_site with a number path", call: ["open_site", { path: 5 }], mentions: ["path", "open_site"] },
        ];
        for (const { name, call, mentions = [] } of cases) {
            const outcome = await app.invoke(...call);
            assert.equal(outcome.resolved, false, name);
            assert.equal(typeof outcome.reason, "string", `${name}: ${JSON.stringify(outcome.reason)}`);
            for (const word of mentions) assert.match(outcome.reason, new RegExp(word), name);
        }
    });

    await step("a command failure rejects with exactly {code, message}", async () => {
        const outcome = await app.invoke("open_site", { path: "//elsewhere.example" });
        assert.equal(outcome.resolved, false);
        assert.equal(JSON.stringify(outcome.reason), JSON.stringify({ code: "server", message: "Invalid path" }));
    });

    await step("open_site hands the site address and the path to the default browser and answers null", async () => {
        const outcome = await app.invoke("open_site", { path: "/fr/discover?from=app#top" });
        assert.deepEqual(outcome, { resolved: true, value: null });
        assert.deepEqual(await browser.opened(), [`${site.url}/fr/discover?from=app#top`]);
    });

    await step("the policy blocks inline scripts, inline styles and loads from elsewhere", async () => {
        const outside = `${site.url}/outside`;
        const result = await app.driver.executeAsyncScript(
            `const [outside, done] = arguments;
             const violations = [];
             document.addEventListener('securitypolicyviolation', (event) => violations.push(event.violatedDirective));

             const script = document.createElement('script');
             script.textContent = 'window.inlineScriptRan = true;';
             document.body.append(script);

             const styled = document.createElement('p');
             styled.setAttribute('style', 'margin-left: 77px');
             const sheet = document.createElement('style');
             sheet.textContent = '#sheet-target { margin-left: 55px; }';
             const target = document.createElement('p');
             target.id = 'sheet-target';
             document.body.append(styled, sheet, target);

             const image = new Image();
             const imageOutcome = new Promise((resolve) => {
                 image.onload = () => resolve('loaded');
                 image.onerror = () => resolve('blocked');
             });
             image.src = outside + '/image.png';
             const fetchOutcome = fetch(outside + '/fetch').then(() => 'loaded', () => 'blocked');

             Promise.all([imageOutcome, fetchOutcome]).then(([image, fetched]) => setTimeout(() => done({
                 inlineScriptRan: window.inlineScriptRan === true,
                 styleAttribute: getComputedStyle(styled).marginLeft,
                 styleElement: getComputedStyle(target).marginLeft,
                 image,
                 fetched,
                 violations,
             }), 100));`,
            outside,
        );
        assert.equal(result.inlineScriptRan, false);
        assert.notEqual(result.styleAttribute, "77px");
        assert.notEqual(result.styleElement, "55px");
        assert.equal(result.image, "blocked");
        assert.equal(result.fetched, "blocked");
        for (const directive of ["script-src", "style-src", "img-src", "connect-src"])
            assert.ok(
                result.violations.some((v) => v.startsWith(directive)),
                `${directive} in ${result.violations}`,
            );
        assert.deepEqual(
            site.requests.filter((request) => request.url.startsWith("/outside")),
            [],
        );
    });

    await step("the page cannot leave for another address nor open a window", async () => {
        await app.script(
            `window.open(arguments[0] + '/popup');
             location.href = arguments[0] + '/away';`,
            site.url,
        );
        // A refused navigation leaves no trace to wait for: watch for an
        // allowed one over ample time, failing the moment it shows.
        const watchUntil = Date.now() + 1500;
        do {
            assert.deepEqual(
                site.requests.filter((request) => ["/popup", "/away"].includes(request.url)),
                [],
            );
            assert.equal(await app.script("return location.href"), "voxtane://app/index.html");
            assert.equal((await app.windows()).length, 1);
            await new Promise((resolve) => setTimeout(resolve, 50));
        } while (Date.now() < watchUntil);
        assert.equal((await app.invoke("app_info")).resolved, true);
    });

    await step("the window cannot be made smaller than 780 x 600", async () => {
        await app.driver.manage().window().setRect({ width: 500, height: 400 });
        const [window] = await app.windows();
        assert.deepEqual([window.width, window.height], [780, 600]);
        await app.driver.manage().window().setRect({ width: 1040, height: 720 });
    });
});

// A site that takes connections and never answers; `requested` resolves once
// a request has arrived.
async function startSilentSite() {
    const sockets = new Set();
    let arrived;
    const requested = new Promise((resolve) => (arrived = resolve));
    const server = createServer((socket) => {
        sockets.add(socket);
        socket.on("error", () => {});
        socket.on("data", () => arrived());
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}`,
        requested,
        close: () =>
            new Promise((resolve) => {
                for (const socket of sockets) socket.destroy();
                server.close(resolve);
            }),
    };
}

test("closing the window ends the program at once with status 0", async (t) => {
    // A link start waits on a site that never answers: a program that waited
    // for its running commands would end only at the request's 15 s limit.
    const cleanups = afterLastFirst(t);
    const site = await startSilentSite();
    cleanups.push(() => site.close());
    const app = await launchApp({ recordExitStatus: true, env: { VOXTANE_SITE_URL: site.url } });
    cleanups.push(() => app.quit());
    await app.script('window.voxtane.invoke("start_link", { locale: "en" }).catch(() => {});');
    await site.requested;
    const closed = Date.now();
    await app.driver.close();
    assert.equal(await app.exitStatus(), 0);
    const took = Date.now() - closed;
    // A program that waited would end at the request's 15 s limit; half of it leaves a loaded
    // machine all the time it needs to tear the window down.
    assert.ok(took < 7500, `the program ended ${took} ms after the close`);
    assert.equal(await app.running(), false);
});
