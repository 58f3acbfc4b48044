// The release side of the update tests: the release-test program's settings
// (see tests/e2e/release_test_program.cmake), a signed "new version" and the
// release site that offers it on 127.0.0.1.

import { execFile } from "node:child_process";
import { copyFile, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export function releaseTestSettings() {
    const file = process.env.VOXTANE_RELEASE_TEST;
    if (!file) throw new Error("set VOXTANE_RELEASE_TEST to the build's tests/e2e/release-test.json");
    return readFile(file, "utf8").then(JSON.parse);
}

// The package of version 0.1.2 and its signature, made by minisign with the
// test key and the trusted comment of a real release.
export async function makeRelease(folder, settings, marker) {
    const file = path.join(folder, "voxtane-pc-check-0.1.2-linux-x86_64");
    await writeFile(
        file,
        "#!/bin/sh\n" +
            "# Stands in for version 0.1.2: records the children the old image left it\n" +
            "# (pid, state, name), and how it was started, then ends.\n" +
            "children() {\n" +
            "    for stat in /proc/[0-9]*/stat; do\n" +
            '        read -r line 2>/dev/null < "$stat" || continue\n' +
            "        set -- $line\n" +
            '        [ "$4" = "$$" ] && printf \'%s %s %s\\n\' "$1" "$3" "$2"\n' +
            "    done\n" +
            "}\n" +
            `children > '${marker}.children'\n` +
            `printf '%s\\n' "$0" "$@" > '${marker}'\n`,
    );
    const signedAt = Math.floor(Date.now() / 1000);
    const trusted = `app:com.voxtane.pccheck\tversion:0.1.2\tplatform:linux-x86_64\tchannel:stable\tsigned:${signedAt}`;
    await run("minisign", ["-S", "-s", settings.secretKey, "-m", file, "-x", `${file}.minisig`, "-t", trusted]);
    await run("minisign", ["-V", "-H", "-p", settings.publicKey, "-m", file, "-x", `${file}.minisig`]);
    return { bytes: await readFile(file), signature: await readFile(`${file}.minisig`, "utf8") };
}

// The release site on the port compiled into the release-test program. It
// serves `site.package` as the download, whatever the test put there last;
// while `site.gate` holds a promise, the download waits for it.
export async function startReleaseSite(port, release) {
    const packagePath = "/download/voxtane-pc-check-0.1.2-linux-x86_64";
    const site = { package: release.bytes, downloads: 0 };
    const manifest = JSON.stringify({
        version: "0.1.2",
        notes: "Test release.",
        pub_date: "2024-05-01T12:00:00Z",
        platforms: {
            "linux-x86_64": {
                url: `http://127.0.0.1:${port}${packagePath}`,
                size: release.bytes.length,
                signature: release.signature,
            },
        },
    });
    const server = createServer(async (request, response) => {
        if (request.url === "/latest.json") {
            response.writeHead(200, { "Content-Type": "application/json" });
            response.end(manifest);
        } else if (request.url === packagePath) {
            site.downloads += 1;
            await site.gate;
            response.writeHead(200, { "Content-Type": "application/octet-stream" });
            response.end(site.package);
        } else {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve, reject) => {
        server.once("error", (error) =>
            reject(
                error.code === "EADDRINUSE"
                    ? new Error(
                          `port ${port} of the release-test program is taken; reconfigure with ` +
                              "-DVOXTANE_RELEASE_TEST_PORT=<another port below 32768>",
                      )
                    : error,
            ),
        );
        server.listen(port, "127.0.0.1", resolve);
    });
    site.close = () => new Promise((resolve) => server.close(resolve));
    return site;
}

// A copy of the release-test program (an install replaces the file it runs
// from) beside a release site whose package has one byte changed, so that every
// download is refused once it has arrived. `remove()` stops the site and
// deletes the copy.
export async function startRefusedRelease(prefix) {
    const settings = await releaseTestSettings();
    const folder = await mkdtemp(path.join(tmpdir(), prefix));
    const program = path.join(folder, "voxtane-pc-check");
    await copyFile(settings.program, program);
    const made = await makeRelease(folder, settings, path.join(folder, "new-version-started"));
    const site = await startReleaseSite(settings.port, made);
    const tampered = Buffer.from(made.bytes);
    tampered[Math.floor(tampered.length / 2)] ^= 0x20;
    site.package = tampered;
    return {
        program,
        site,
        async remove() {
            await site.close();
            await rm(folder, { recursive: true, force: true });
        },
    };
}

// A copy of the release-test program in a folder it cannot replace itself in, as after a
// package install: a folder the user may not write. Root may write anywhere, so as root the
// folder goes to another user instead, which the program refuses to install into as well.
// `remove()` deletes the copy.
export async function installLockedProgram(prefix) {
    const settings = await releaseTestSettings();
    const root = await mkdtemp(path.join(tmpdir(), prefix));
    const folder = path.join(root, "bin");
    const program = path.join(folder, "voxtane-pc-check");
    await run("mkdir", [folder]);
    await copyFile(settings.program, program);
    await run("chmod", ["755", program]);
    if (process.getuid() === 0) await run("chown", ["65534", folder]);
    else await run("chmod", ["555", folder]);
    return {
        program,
        folder,
        async remove() {
            await run("chmod", ["755", folder]).catch(() => {});
            await rm(root, { recursive: true, force: true });
        },
    };
}
