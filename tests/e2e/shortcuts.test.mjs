// The desktop's keys for the window: Ctrl+Q quits and Ctrl+W closes it, as
// real X key presses through GTK, and every other key still reaches the page.

import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { launchApp, waitFor } from "./harness.mjs";
import { emptyPagePoint, xInput } from "./x-input.mjs";

describe("Ctrl+Q and Ctrl+W", () => {
    for (const combo of ["Control_L+q", "Control_L+w"]) {
        test(`${combo} ends the program with status 0, and the page still gets its own keys`, async (t) => {
            const app = await launchApp({ recordExitStatus: true, env: { VOXTANE_SITE_URL: "http://127.0.0.1:9" } });
            t.after(() => app.quit());
            const input = xInput(app);
            await app.script(`
                window.__keys = [];
                document.addEventListener('keydown', (event) => {
                    if (!['Shift', 'Control'].includes(event.key))
                        window.__keys.push((event.ctrlKey ? 'Ctrl+' : '') + event.key);
                });
                document.activeElement?.blur();`);
            await input.pointAt(...(await emptyPagePoint(app)));
            await input.keys("Tab", "Tab", "Escape", "Control_L+a");
            await waitFor(
                "the page to get its keys",
                async () => (await app.script("return window.__keys")).length >= 4,
            );
            assert.deepEqual(await app.script("return window.__keys"), ["Tab", "Tab", "Escape", "Ctrl+a"]);
            await input.keys(combo);
            assert.equal(await app.exitStatus(), 0);
            assert.equal(await app.running(), false);
        });
    }
});
