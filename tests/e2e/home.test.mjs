// The temporary folders the launches use: removing the home, or stopping the
// keyring's bus, detaches whatever was mounted inside, as the document portal
// mounts itself at $XDG_RUNTIME_DIR/doc on machines that have it.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { access, mkdir, readFile } from "node:fs/promises";
import { test } from "node:test";
import { promisify } from "node:util";

import { makeHome } from "./harness.mjs";
import { startKeyring } from "./keyring.mjs";

const run = promisify(execFile);

test(
    "removing a home unmounts what is mounted below it, the deepest first",
    { skip: process.getuid() !== 0 && "mounting needs root" },
    async () => {
        const home = await makeHome();
        const doc = `${home.env.XDG_RUNTIME_DIR}/doc`;
        try {
            await mkdir(doc);
            await run("mount", ["-t", "tmpfs", "portal-stand-in", doc]);
            await mkdir(`${doc}/by-app`);
            await run("mount", ["-t", "tmpfs", "portal-stand-in", `${doc}/by-app`]);
            await home.remove();
            const mounts = await readFile("/proc/self/mountinfo", "utf8");
            assert.ok(!mounts.includes(home.root), "nothing stays mounted below the home");
            await assert.rejects(access(home.root), { code: "ENOENT" });
        } finally {
            for (const point of [`${doc}/by-app`, doc]) await run("umount", [point]).catch(() => {});
            await home.remove().catch(() => {});
        }
    },
);

test(
    "stopping the keyring removes its folder, with what the portal mounted in its runtime folder",
    { skip: process.getuid() !== 0 && "mounting needs root" },
    async () => {
        const keyring = await startKeyring();
        const doc = `${keyring.runtime}/doc`;
        try {
            await mkdir(doc);
            await run("mount", ["-t", "tmpfs", "portal-stand-in", doc]);
            await keyring.stop();
            const mounts = await readFile("/proc/self/mountinfo", "utf8");
            assert.ok(!mounts.includes(keyring.runtime), "nothing stays mounted in the keyring's folder");
            await assert.rejects(access(keyring.runtime), { code: "ENOENT" });
        } finally {
            await run("umount", [doc]).catch(() => {});
            await keyring.stop().catch(() => {});
        }
    },
);
