// Frames inside the page, in the real window. The page has none, so its policy
// refuses every frame; and should a frame exist anyway, only the top frame's
// bridge script is answered by the command bridge. The two are checked apart:
// the policy with frames that need a load, the bridge with an empty sandboxed
// frame, which no policy stops and whose scripts the driver runs, and with
// calls from the top frame itself that lack the bridge script's key, where
// nothing but the bridge's own check stands between them and an answer.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { By } from "selenium-webdriver";

import { launchApp, startRecordingServer } from "./harness.mjs";

describe("frames inside the page", () => {
    let app;
    let site;

    before(async () => {
        // Whatever the page reaches for lands on this loopback server.
        site = await startRecordingServer();
        app = await launchApp({ env: { VOXTANE_SITE_URL: site.url } });
    });

    after(async () => {
        await app?.quit();
        await site?.close();
    });

    test("the policy refuses frames that load an address, and a srcdoc frame runs no script of its own", async () => {
        // A srcdoc frame is not loaded from anywhere, so frame-src does not
        // apply to it; it inherits the page's policy instead, which refuses
        // its inline script. What is left is a frame whose scripts only the
        // driver can run: the next test.
        const result = JSON.parse(
            await app.driver.executeAsyncScript(
                `const done = arguments[arguments.length - 1];
                 const violations = [];
                 document.addEventListener('securitypolicyviolation', (event) =>
                     violations.push(event.effectiveDirective + ' ' + event.blockedURI));
                 const messages = [];
                 window.addEventListener('message', (event) => messages.push(String(event.data)));
                 const page = document.createElement('iframe');
                 page.src = location.origin + '/index.html';
                 const data = document.createElement('iframe');
                 data.src = 'data:text/html,<p>framed</p>';
                 const srcdoc = document.createElement('iframe');
                 srcdoc.setAttribute('sandbox', 'allow-scripts');
                 srcdoc.srcdoc = '<script>parent.postMessage("srcdoc script ran", "*");<' + '/script>';
                 document.body.append(page, data, srcdoc);
                 setTimeout(() => {
                     const pageDocument = page.contentDocument;
                     done(JSON.stringify({
                         violations,
                         messages,
                         pageLoaded: !!pageDocument && pageDocument.URL !== 'about:blank',
                     }));
                     for (const frame of [page, data, srcdoc]) frame.remove();
                 }, 1500);`,
            ),
        );
        assert.equal(result.pageLoaded, false);
        for (const address of ["voxtane://app/index.html", "data"])
            assert.ok(
                result.violations.some((v) => v.startsWith("frame-src") && v.includes(address)),
                `a frame-src violation for ${address} in ${result.violations}`,
            );
        assert.deepEqual(result.messages, []);
    });

    test("a call from a frame, or one without the bridge's key, gets no answer, while the bridge is answered", async () => {
        // The request the bridge script sends for a call, without its key and
        // with a guessed one. A request the bridge refuses fails to load; any
        // answer, even another file's or an error page, would be a load.
        const probe = `const done = arguments[arguments.length - 1];
            const send = (call) => new Promise((resolve) => {
                const request = new XMLHttpRequest();
                request.open('POST', 'voxtane://app/.bridge/call');
                request.onload = () => resolve('answered: ' + request.status + ' ' + request.responseText);
                request.onerror = () => resolve('failed to load');
                setTimeout(() => resolve('no answer'), 3000);
                request.send(JSON.stringify(call));
            });
            const calls = [{ command: 'app_info', args: null },
                           { key: '0123456789abcdef0123456789abcdef', command: 'app_info', args: null }];
            Promise.all(calls.map(send)).then((outcomes) =>
                done(JSON.stringify({ origin: String(window.origin), top: window === window.top, outcomes })));`;

        await app.script(
            `const frame = document.createElement('iframe');
             frame.id = 'bridge-probe';
             frame.setAttribute('sandbox', 'allow-scripts');
             document.body.append(frame);`,
        );
        await app.driver.switchTo().frame(await app.driver.findElement(By.id("bridge-probe")));
        let framed;
        try {
            framed = JSON.parse(await app.driver.executeAsyncScript(probe));
        } finally {
            await app.driver.switchTo().defaultContent();
            await app.script(`document.getElementById('bridge-probe')?.remove();`);
        }
        // The frame is a separate document, of no origin.
        assert.equal(framed.top, false);
        assert.equal(framed.origin, "null");
        for (const outcome of framed.outcomes) assert.doesNotMatch(outcome, /^answered/, outcome);

        // The top frame, but not its bridge script: the key is all that is missing.
        const keyless = JSON.parse(await app.driver.executeAsyncScript(probe));
        assert.equal(keyless.top, true);
        assert.equal(keyless.origin, "voxtane://app");
        assert.deepEqual(keyless.outcomes, ["failed to load", "failed to load"]);

        const top = await app.invoke("app_info");
        assert.equal(top.resolved, true);
        assert.equal(top.value.platformName, "Voxtane");
    });

    test("a frame of the page's own origin can neither call through parent nor catch the key", async () => {
        // A frame without an address is of the page's origin, and no frame
        // policy stops it. Its script replaces what a call of the bridge could
        // pass through in the top frame, then calls the bridge there.
        await app.script(
            `window.seenByFrame = [];
             const frame = document.createElement('iframe');
             frame.id = 'same-origin-probe';
             document.body.append(frame);`,
        );
        await app.driver.switchTo().frame(await app.driver.findElement(By.id("same-origin-probe")));
        let framed;
        try {
            framed = JSON.parse(
                await app.driver.executeAsyncScript(
                    `const done = arguments[arguments.length - 1];
                     const top = parent;
                     const seen = (what) => top.seenByFrame.push(String(what));
                     const stringify = top.JSON.stringify;
                     top.JSON.stringify = (...all) => (seen(stringify(all[0])), stringify(...all));
                     const send = top.XMLHttpRequest.prototype.send;
                     top.XMLHttpRequest.prototype.send = function (body) { seen(body); return send.call(this, body); };
                     top.Object.defineProperty(top.Object.prototype, 'toJSON', {
                         configurable: true,
                         value() { seen(Object.keys(this).join(',')); return this; },
                     });
                     top.undoProbe = () => {
                         top.JSON.stringify = stringify;
                         top.XMLHttpRequest.prototype.send = send;
                         delete top.Object.prototype.toJSON;
                     };
                     top.voxtane.invoke('app_info').then(
                         (value) => done(JSON.stringify({ resolved: true })),
                         (reason) => done(JSON.stringify({ resolved: false, reason: String(reason) })),
                     );`,
                ),
            );
        } finally {
            await app.driver.switchTo().defaultContent();
        }
        assert.equal(framed.resolved, false, "the frame's call through parent was answered");

        // The page's own call, through the replaced globals, once the frame is gone.
        await app.script(`document.getElementById('same-origin-probe').remove();`);
        const top = await app.invoke("app_info");
        const seen = await app.script(
            `window.undoProbe();
             return window.seenByFrame;`,
        );
        assert.equal(top.resolved, true, JSON.stringify(top));
        for (const text of seen) assert.doesNotMatch(text, /\bkey\b|[0-9a-f]{32}/, "what the replaced globals saw");
    });
});
