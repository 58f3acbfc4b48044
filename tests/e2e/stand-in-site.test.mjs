// The stand-in site answers only requests addressed to the host and port it
// listens on. A web page in the user's browser that points a name of its own
// at 127.0.0.1 (DNS rebinding) sends that name as Host, and must not read the
// control endpoints (live device codes and tokens) nor start a link.

import assert from "node:assert/strict";
import { request } from "node:http";
import { after, before, test } from "node:test";

import { startRelay, startSite } from "./site.mjs";

// Sends one request to `origin` with the Host header given (null: none at all)
// and answers the status and body.
function send(origin, method, path, host) {
    const { hostname, port } = new URL(origin);
    return new Promise((resolve, reject) => {
        const outgoing = request(
            {
                host: hostname,
                port: Number(port),
                method,
                path,
                setHost: false,
                headers: {
                    ...(host === null ? {} : { Host: host }),
                    ...(method === "POST" ? { "Content-Type": "application/json" } : {}),
                },
            },
            (answer) => {
                let body = "";
                answer.on("data", (chunk) => (body += chunk));
                answer.on("end", () => resolve({ status: answer.statusCode, body }));
            },
        );
        outgoing.on("error", reject);
        const body = { deviceName: "pc", platform: "linux", locale: "en" };
        outgoing.end(method === "POST" ? JSON.stringify(body) : undefined);
    });
}

let site;
before(async () => {
    site = await startSite();
});
after(async () => {
    await site?.stop();
});

test("requests that name another host, or none, are refused before any route runs", async () => {
    const { port } = new URL(site.url);
    const otherPort = String(Number(port) === 65535 ? 1 : Number(port) + 1);
    const cases = [
        { name: "a rebinding page", host: `voxtane-rebind.example:${port}` },
        { name: "the same port under localhost", host: `localhost:${port}` },
        { name: "the loopback address without the port", host: "127.0.0.1" },
        { name: "the loopback address with another port", host: `127.0.0.1:${otherPort}` },
        { name: "no Host at all", host: null },
    ];
    for (const c of cases) {
        for (const [method, path] of [
            ["GET", "/control/state"],
            ["POST", "/api/v1/desktop/link/start"],
            ["GET", "/link"],
        ]) {
            const answer = await send(site.url, method, path, c.host);
            assert.equal(answer.status, 421, `${c.name}: ${method} ${path} answered ${answer.status} ${answer.body}`);
            assert.doesNotMatch(answer.body, /deviceCode|codes/, c.name);
        }
    }
    // None of the refused link starts reached the site.
    assert.deepEqual((await site.get("state")).codes, []);
});

test("requests to its own address, directly or through the test relay, are answered", async () => {
    const { host: ownHost } = new URL(site.url);
    const started = await send(site.url, "POST", "/api/v1/desktop/link/start", ownHost);
    assert.equal(started.status, 200, started.body);
    assert.match(JSON.parse(started.body).verificationUrl, new RegExp(`^${site.url}/link\\?code=`));

    const relay = await startRelay(site.url);
    try {
        const relayed = await send(relay.url, "GET", "/control/state", new URL(relay.url).host);
        assert.equal(relayed.status, 200, relayed.body);
        assert.equal(JSON.parse(relayed.body).codes.length, 1);
    } finally {
        await relay.close();
    }
});

test("a code that has expired can be neither approved nor refused, in the page or through the controls", async () => {
    // Codes that expire as they are made: every one below is already dead.
    const expiring = await startSite({ expiresIn: 0 });
    try {
        const started = await fetch(`${expiring.url}/api/v1/desktop/link/start`, {
            method: "POST",
            headers: { "Content-Type": "application/json" },
            body: JSON.stringify({ deviceName: "pc", platform: "linux", locale: "en" }),
        });
        assert.equal(started.status, 200);
        const { userCode } = await started.json();

        const page = await fetch(`${expiring.url}/link?code=${encodeURIComponent(userCode)}`);
        assert.equal(page.status, 410);
        assert.match(await page.text(), /Code expired/);
        for (const decision of ["approve", "deny"]) {
            const answer = await fetch(`${expiring.url}/link/${decision}`, {
                method: "POST",
                headers: { "Content-Type": "application/x-www-form-urlencoded" },
                body: `code=${encodeURIComponent(userCode)}`,
            });
            const body = await answer.text();
            assert.equal(answer.status, 404, `${decision}: ${body}`);
            assert.doesNotMatch(body, /Device linked|Link refused/, decision);
        }
        await assert.rejects(expiring.control("approve", { userCode }), /404/);
    } finally {
        await expiring.stop();
    }
});
