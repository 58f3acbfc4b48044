// The stand-in site as a child process on 127.0.0.1, plus the switchable relay
// that tests put in front of it to make the site unreachable for a while.
//
//   const site = await startSite({ expiresIn: 3, interval: 1 });
//   await site.control('approve', {});
//   const state = await site.get('state');
//   await site.stop();

import { spawn } from "node:child_process";
import { Agent, createServer as createHttpServer, request as httpRequest } from "node:http";
import { connect } from "node:net";
import path from "node:path";

// The built stand-in site, next to the program in the same build tree unless
// VOXTANE_SITE_BINARY names it.
export function sitePath() {
    if (process.env.VOXTANE_SITE_BINARY) return path.resolve(process.env.VOXTANE_SITE_BINARY);
    const program = process.env.VOXTANE_BINARY;
    if (!program) throw new Error("set VOXTANE_BINARY (or VOXTANE_SITE_BINARY) to find the stand-in site");
    const build = path.resolve(path.dirname(program), "../..");
    return path.join(build, "tools/stand_in_site/voxtane-stand-in-site");
}

// Starts the stand-in site on a port the system picks and answers once it takes
// requests (its first line on standard output names its address).
export async function startSite({ expiresIn, interval, displayName } = {}) {
    const args = ["--port", "0"];
    if (expiresIn !== undefined) args.push("--expires-in", String(expiresIn));
    if (interval !== undefined) args.push("--interval", String(interval));
    if (displayName !== undefined) args.push("--display-name", displayName);
    const child = spawn(sitePath(), args, { stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on("exit", resolve));
    const url = await new Promise((resolve, reject) => {
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`stand-in site ended (${code}) before listening: ${stderr}`)));
        child.stdout.on("data", (chunk) => {
            stdout += chunk;
            const line = stdout.split("\n");
            if (line.length < 2) return;
            const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line[0]);
            if (match) resolve(match[1]);
            else reject(new Error(`unexpected first line from the stand-in site: ${line[0]}`));
        });
    });

    async function request(method, route, body) {
        const answer = await fetch(`${url}/control/${route}`, {
            method,
            headers: body === undefined ? {} : { "Content-Type": "application/json" },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const text = await answer.text();
        if (!answer.ok) throw new Error(`${method} /control/${route} answered ${answer.status}: ${text}`);
        return JSON.parse(text);
    }

    return {
        url,
        control: (route, body = {}) => request("POST", route, body),
        get: (route) => request("GET", route),
        // The only code still waiting for approval, as the site sees it.
        async pendingCode() {
            const { codes } = await request("GET", "state");
            const pending = codes.filter((code) => code.status === "pending" && !code.expired);
            if (pending.length !== 1) throw new Error(`expected one pending code, got ${JSON.stringify(codes)}`);
            return pending[0];
        },
        async stop() {
            if (child.exitCode !== null || child.signalCode !== null) return;
            child.kill("SIGTERM");
            await exited;
        },
    };
}

// A relay on 127.0.0.1 in front of `target` (an http://127.0.0.1:PORT
// address). While down it drops every connection at once, which the program
// sees as an unreachable site; `dropped` counts the connections it refused.
// It forwards each request with the Host of the site behind it, which answers
// only requests addressed to itself.
export async function startRelay(target) {
    const site = new URL(target);
    const relay = { up: true, dropped: 0 };
    const sockets = new Set();
    const track = (socket) => {
        sockets.add(socket);
        socket.on("close", () => sockets.delete(socket));
    };
    const agent = new Agent({ keepAlive: true });
    const server = createHttpServer((incoming, answer) => {
        const forwarded = httpRequest(
            {
                host: site.hostname,
                port: Number(site.port),
                method: incoming.method,
                path: incoming.url,
                headers: { ...incoming.headers, host: site.host },
                agent,
            },
            (reply) => {
                answer.writeHead(reply.statusCode, reply.statusMessage, reply.rawHeaders);
                reply.pipe(answer);
            },
        );
        forwarded.on("socket", (socket) => {
            if (!sockets.has(socket)) track(socket);
        });
        forwarded.on("error", () => incoming.socket.destroy());
        incoming.pipe(forwarded);
    });
    server.on("connection", (socket) => {
        socket.on("error", () => {});
        if (!relay.up) {
            relay.dropped += 1;
            socket.destroy();
            return;
        }
        track(socket);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    relay.url = `http://127.0.0.1:${server.address().port}`;
    relay.down = () => {
        relay.up = false;
        // Kept-alive connections would otherwise still reach the site.
        for (const socket of sockets) socket.destroy();
    };
    relay.restore = () => (relay.up = true);
    relay.close = () =>
        new Promise((resolve) => {
            for (const socket of sockets) socket.destroy();
            agent.destroy();
            server.close(resolve);
        });
    return relay;
}

// A forward proxy on 127.0.0.1 that records what passes through it: plain
// requests in absolute form, which it forwards, and CONNECT tunnels, which it
// opens only to 127.0.0.1. `seen` lists "METHOD target" for each.
export async function startRecordingProxy() {
    const seen = [];
    const sockets = new Set();
    const server = createHttpServer((incoming, answer) => {
        seen.push(`${incoming.method} ${incoming.url}`);
        let target;
        try {
            target = new URL(incoming.url);
        } catch {
            answer.writeHead(400).end();
            return;
        }
        if (target.hostname !== "127.0.0.1") {
            answer.writeHead(403).end();
            return;
        }
        const forwarded = httpRequest(
            {
                host: target.hostname,
                port: Number(target.port),
                method: incoming.method,
                path: `${target.pathname}${target.search}`,
                headers: incoming.headers,
            },
            (reply) => {
                answer.writeHead(reply.statusCode, reply.statusMessage, reply.rawHeaders);
                reply.pipe(answer);
            },
        );
        forwarded.on("error", () => incoming.socket.destroy());
        incoming.pipe(forwarded);
    });
    server.on("connection", (socket) => {
        sockets.add(socket);
        socket.on("close", () => sockets.delete(socket));
        socket.on("error", () => {});
    });
    server.on("connect", (incoming, client, head) => {
        seen.push(`CONNECT ${incoming.url}`);
        const [host, port] = incoming.url.split(":");
        if (host !== "127.0.0.1") {
            client.end("HTTP/1.1 403 Forbidden\r\n\r\n");
            return;
        }
        const upstream = connect(Number(port), host, () => {
            client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
            upstream.write(head);
            upstream.pipe(client);
            client.pipe(upstream);
        });
        upstream.on("error", () => client.destroy());
        client.on("error", () => upstream.destroy());
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        port: server.address().port,
        seen,
        close: () =>
            new Promise((resolve) => {
                for (const socket of sockets) socket.destroy();
                server.close(resolve);
            }),
    };
}
