// Frames inside the page, in the real window. The page has none, so its policy
// refuses every frame; and should a frame exist anyway, only the top frame of
// the program's own page is answered by the command bridge. The two are
// checked apart: the policy with frames that need a load, the bridge with an
// empty sandboxed frame, which no policy stops and whose scripts the driver
// runs, so that nothing but the bridge's own check stands between it and an
// answer.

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

    test("a message from a frame gets no answer, while the top frame is answered", async () => {
        await app.script(
            `const frame = document.createElement('iframe');
             frame.id = 'bridge-probe';
             frame.setAttribute('sandbox', 'allow-scripts');
             document.body.append(frame);`,
        );
        await app.driver.switchTo().frame(await app.driver.findElement(By.id("bridge-probe")));
        let framed;
        try {
            framed = JSON.parse(
                await app.driver.executeAsyncScript(
                    `const done = arguments[arguments.length - 1];
                     const handler = window.webkit?.messageHandlers?.voxtane;
                     const report = (outcome) => done(JSON.stringify({
                         origin: String(window.origin),
                         top: window === window.top,
                         reachable: !!handler,
                         ...outcome,
                     }));
                     if (!handler) return report({});
                     // The call the bridge script makes, and the same with a guessed key.
                     const calls = [{ command: 'app_info', args: null },
                                    { key: '0123456789abcdef0123456789abcdef', command: 'app_info', args: null }];
                     const silence = new Promise((resolve) => setTimeout(() => resolve('no answer'), 3000));
                     Promise.all(calls.map((call) => Promise.race([
                         // A dropped message settles with nothing; an answer is the bridge's JSON text.
                         Promise.resolve(handler.postMessage(call)).then(
                             (value) => (value === undefined ? 'settled empty' : 'answered: ' + value),
                             (error) => 'rejected: ' + error),
                         silence,
                     ]))).then((outcomes) => report({ outcomes }));`,
                ),
            );
        } finally {
            await app.driver.switchTo().defaultContent();
            await app.script(`document.getElementById('bridge-probe')?.remove();`);
        }
        // The frame is a separate document that reaches the message handler.
        assert.equal(framed.top, false);
        assert.equal(framed.origin, "null");
        assert.equal(framed.reachable, true);
        for (const outcome of framed.outcomes) assert.doesNotMatch(outcome, /^answered/, outcome);

        const top = await app.invoke("app_info");
        assert.equal(top.resolved, true);
        assert.equal(top.value.platformName, "Voxtane");
    });
});
