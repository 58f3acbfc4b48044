// A real Secret Service of the test's own: a private session bus and an
// unlocked gnome-keyring-daemon in a temporary home. The program reaches it
// through the DBUS_SESSION_BUS_ADDRESS in `keyring.env`; the test reads what
// the program stored with secret-tool on the same bus.

import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

import { unmountBelow } from "./harness.mjs";

function runTool(command, args, env, input) {
    return new Promise((resolve) => {
        const child = execFile(command, args, { env, timeout: 10000 }, (error, stdout, stderr) =>
            resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }),
        );
        ignoreEarlyExit(child.stdin);
        child.stdin.end(input ?? "");
    });
}

// A tool that ends without reading its standard input makes the write fail
// with EPIPE after the fact; its exit status and output already say how it
// went, so that late error must not become an uncaught exception.
function ignoreEarlyExit(stdin) {
    stdin.on("error", () => {});
}

function firstLine(child, what) {
    return new Promise((resolve, reject) => {
        let text = "";
        child.on("error", reject);
        child.on("exit", (code) => reject(new Error(`${what} ended (${code}) before it was ready`)));
        child.stdout.on("data", (chunk) => {
            text += chunk;
            if (text.includes("\n")) resolve(text.split("\n")[0].trim());
        });
    });
}

export async function startKeyring() {
    const root = await mkdtemp(path.join(tmpdir(), "voxtane-e2e-keyring-"));
    const base = {
        PATH: "/usr/bin:/bin",
        HOME: root,
        XDG_DATA_HOME: path.join(root, ".local/share"),
        XDG_RUNTIME_DIR: path.join(root, "runtime"),
    };
    await mkdir(base.XDG_RUNTIME_DIR, { mode: 0o700 });
    const children = [];
    const stop = async () => {
        for (const child of children.reverse()) {
            if (child.exitCode !== null || child.signalCode !== null) continue;
            const ended = new Promise((resolve) => child.on("exit", resolve));
            child.kill("SIGTERM");
            await ended;
        }
        // The bus hands its own XDG_RUNTIME_DIR, inside `root`, to the
        // services it starts, the document portal among them.
        await unmountBelow(root);
        await rm(root, { recursive: true, force: true });
    };
    try {
        const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
            env: base,
            stdio: ["ignore", "pipe", "ignore"],
        });
        children.push(bus);
        const env = { ...base, DBUS_SESSION_BUS_ADDRESS: await firstLine(bus, "dbus-daemon") };

        // The password on standard input creates the login keyring and unlocks it.
        const daemon = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
            env,
            stdio: ["pipe", "ignore", "ignore"],
        });
        children.push(daemon);
        ignoreEarlyExit(daemon.stdin);
        daemon.stdin.end("pw\n");

        // Wait for this daemon to own the service name before touching it: a
        // call made earlier would make the bus start another, locked one.
        const deadline = Date.now() + 15000;
        const owner = [
            "--session",
            "--print-reply",
            "--dest=org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner",
            "string:org.freedesktop.secrets",
        ];
        while (!/boolean true/.test((await runTool("dbus-send", owner, env)).stdout)) {
            if (daemon.exitCode !== null) throw new Error("gnome-keyring-daemon ended before it was ready");
            if (Date.now() > deadline) throw new Error("gnome-keyring-daemon did not take the service name");
            await new Promise((resolve) => setTimeout(resolve, 50));
        }
        // Ready once an item can be stored and read back without a prompt.
        for (;;) {
            const stored = await runTool(
                "secret-tool",
                ["store", "--label=probe", "service", "voxtane-e2e-probe"],
                env,
                "ok",
            );
            const read = await runTool("secret-tool", ["lookup", "service", "voxtane-e2e-probe"], env);
            if (stored.code === 0 && read.stdout === "ok") break;
            if (Date.now() > deadline) throw new Error(`the keyring did not come up: ${stored.stderr}${read.stderr}`);
            await new Promise((resolve) => setTimeout(resolve, 100));
        }

        return {
            env: { DBUS_SESSION_BUS_ADDRESS: env.DBUS_SESSION_BUS_ADDRESS },
            // The runtime folder the bus gives the services it starts.
            runtime: base.XDG_RUNTIME_DIR,
            // The program's device token for `installId`, or null when there is none.
            async token(installId) {
                const read = await runTool(
                    "secret-tool",
                    ["lookup", "service", "voxtane-pc-check", "username", installId],
                    env,
                );
                return read.code === 0 && read.stdout !== "" ? read.stdout : null;
            },
            stop,
        };
    } catch (error) {
        await stop();
        throw error;
    }
}
