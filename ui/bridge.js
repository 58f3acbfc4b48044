// The page's one way to the program. Every call settles: a bridge that is missing or throws,
// and arguments that JSON cannot carry, reject at once, the latter with a command's error
// shape. The program reads each call as JSON; a call it cannot read would get no answer.

// Calls `command` with `args` (left out when undefined) through the bridge that `getBridge`
// answers (window.voxtane in the page).
export function invokeThrough(getBridge, command, args) {
    let sent;
    if (args !== undefined) {
        let text;
        try {
            text = JSON.stringify(args);
        } catch (error) {
            // Too deep, circular, or holding a BigInt.
            return Promise.reject(unsendable(command, error?.message ?? String(error)));
        }
        if (text === undefined) return Promise.reject(unsendable(command, `a ${typeof args} is not JSON`));
        // What the program receives is exactly this JSON, whatever else the object held.
        sent = JSON.parse(text);
    }
    try {
        const bridge = getBridge();
        return Promise.resolve(args === undefined ? bridge.invoke(command) : bridge.invoke(command, sent));
    } catch (error) {
        return Promise.reject(error);
    }
}

function unsendable(command, why) {
    return { code: "server", message: `The arguments of ${String(command)} cannot be sent as JSON: ${why}` };
}
