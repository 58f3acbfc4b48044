// The page's texts in both languages, the text lookup, the choice of language and the
// formatters for sizes, elapsed times and countdowns. Every function takes the language
// (and the clock where it matters) as an argument so that it can be checked on its own;
// the page script binds them to its current language.

// French typography puts a no-break space before ":" and "?"; it is written as an escape
// so that it cannot be lost to an editor that normalises spaces.
const NBSP = "\u00a0";

export const messages = {
    en: {
        appKind: "Desktop",
        updateAvailable: "Version {version} is available (you have {current}).",
        updateInstall: "Install the update",
        updateInstalling: "Installing version {version}… the app restarts by itself.",
        updateFailed: "The update could not be installed. Check your connection and try again.",
        updateRetry: "Try again",

        title: "Your PC",
        subtitle: "Scanned on this computer. Sent only to the account you linked.",
        rescan: "Scan again",
        scanning: "Scanning…",
        scannedAt: "Scanned {when}",
        neverScanned: "Not scanned yet",
        gpu: "Graphics card",
        cpu: "Processor",
        ram: "Memory",
        storage: "Storage",
        os: "System",
        display: "Display",
        // What a tile shows in place of a value the scan did not find: one
        // text per tile, so that each language can make it agree with the
        // tile's name.
        gpuUnknown: "Not detected",
        cpuUnknown: "Not detected",
        ramUnknown: "Not detected",
        storageUnknown: "Not detected",
        osUnknown: "Not detected",
        displayUnknown: "Not detected",
        vram: "{value} VRAM",
        cores: "{cores} cores, {threads} threads",
        threads: "{threads} threads",
        free: "{free} free of {total}",
        freeLargest: "Drive with the most free space",
        refresh: "{hz} Hz",

        welcomeEyebrow: "Welcome",
        welcomeTitle: "Connect this PC to your account",
        welcomeLede:
            "Each game page on {brand} will then tell you whether your PC runs it, with an estimated FPS range. " +
            "One click on the website, signed in to your account.",
        welcomeCta: "Connect to my account",
        connecting: "Opening…",
        scanRunning: "Scanning this PC…",
        scanDone: "PC scanned: {gpu}",
        scanDoneNoGpu: "PC scanned",

        codeLabel: "Link code",
        codeHelp: "A page opened in your browser. Check that it shows this code, then approve.",
        codeHelpNoBrowser:
            "Your browser could not be opened. Open the address below in a browser, check that it shows " +
            "this code, then approve.",
        verifyAddress: "Address to open",
        copy: "Copy",
        copied: "Copied",
        waiting: "Waiting for your approval…",
        expiresIn: "Expires in {time}",
        reopen: "Open the page again",
        cancel: "Cancel",

        accountTitle: "Account",
        linkedAs: "Linked to",
        syncCta: "Send my profile",
        syncing: "Sending…",
        syncedAt: "Sent {when}",
        notSynced: "Not sent yet",
        syncPending: "Your newest scan has not reached the site yet; trying again. Last sent {when}.",
        syncPendingNever: "Your profile has not reached the site yet; trying again.",
        syncAuto: "Sent again automatically when a scan finds a change.",
        deviceName: "Listed on your account as “{name}”",
        openGames: "Browse games",
        unlink: "Unlink this PC",
        unlinkConfirm: "Unlink this PC? Its profile will be removed from your account.",
        unlinkYes: "Unlink",
        unlinkNo: "Keep",
        dataFolderMadePrivate:
            "Other users of this computer could change the program's data folder. It is now yours alone, ready to keep the link.",
        unlinkedOk: "This PC is unlinked, and its profile is gone from your account.",

        linkedOk: "PC added to your account. Game pages now show your verdict.",
        syncOk: "Profile sent. Game pages now show your verdict.",
        linkedOkNoGpu: "PC added to your account. No graphics card was found, so game pages cannot show a verdict.",
        syncOkNoGpu: "Profile sent. No graphics card was found, so game pages cannot show a verdict.",
        gpuUnrated: "Your graphics card is not in our tables yet, so verdicts will show as unknown for now.",
        errNetwork: "Cannot reach {site}. Check your connection and try again.",
        errRevoked: "This PC was unlinked from your account. Link it again to keep syncing.",
        errServer: "The server could not handle the request. Try again in a moment.",
        errStorage: "Could not save on this computer: {message}",
        errNoScan: "Scan your PC first.",
        linkDenied: "The link was refused on the website.",
        linkExpired: "The code expired. Start again.",
        linkConsumed: "This code was already used. Start again.",
        browserFailed: "Your browser could not be opened. Open {address} in a browser.",

        sentTitle: "What is sent",
        sentBody:
            "Once you approve the link on the website: graphics card, processor, memory, storage space, " +
            "system version and display, plus this computer's name so you can recognize it in your account.",
        neverTitle: "Never sent",
        neverBody:
            "Your files, installed games, user account name or hardware serial numbers. " +
            "The link token stays in your desktop's keyring.",
        neverBodyFile:
            "Your files, installed games, user account name or hardware serial numbers. " +
            "The link token stays on this PC, in a file only you can read.",
        neverBodyAppKeyring:
            "Your files, installed games, user account name or hardware serial numbers. " +
            "The link token stays in this app's own keyring, locked with a key that your desktop's keyring keeps.",
        estimateNote: "Verdicts and FPS ranges on the site are estimates, not measurements.",

        keyringAskingTitle: "Your keyring is asking for its password",
        keyringAsking:
            "Type your keyring's password in the window it opened. The link with your account is kept there.",
        keyringUnreadableTitle: "The keyring could not be read",
        keyringUnreadable:
            "Whether this PC is linked to your account is kept in your keyring, which did not answer or " +
            "stayed locked. Nothing was changed.",
        keyringRetry: "Try again",

        justNow: "just now",
        minutesAgo: "{n} min ago",
        hoursAgo: "{n} h ago",

        // The welcome screen's preview of the profile, the hardware tiles' own texts, the link
        // and update texts that depend on what the program could do, and the About dialog.
        previewTitle: "What the site will receive",
        previewLede:
            "These details of this PC go to your account when you approve the link, and again when they change. " +
            "Nothing is sent before.",
        gpuNotFound: "No graphics card was found on this PC.",
        reopenBrowser: "Try opening the browser again",
        updateFailedReason: "The update could not be installed: {reason}",
        updateManual:
            "Version {version} is available (you have {current}). This copy cannot update itself: add the " +
            "repository from {site}/desktop to your package manager, and your system's updates will bring it.",
        updateFromSystem: "Version {version} is available (you have {current}). Your system's updates will bring it.",
        updateNotes: "What's new: {notes}",
        about: "About",
        aboutTitle: "About {product}",
        aboutVersion: "Version {version}",
        aboutLicence: "Licence: free to use and to share unchanged; all other rights reserved by {brand}.",
        aboutShortcut: "Shortcut: F1",
        aboutSite: "Website",
        aboutFiles: "Files it writes",
        aboutClose: "Close",
        fileState: "Scan, account and link state",
        fileToken: "Link token, only when no keyring can keep it",
        fileWindow: "Window size",
        fileLocale: "Chosen language",
    },
    fr: {
        appKind: "Bureau",
        updateAvailable: "La version {version} est disponible (vous avez la {current}).",
        updateInstall: "Installer la mise à jour",
        updateInstalling: "Installation de la version {version}… l'application redémarre toute seule.",
        updateFailed: "La mise à jour n'a pas pu être installée. Vérifiez votre connexion et réessayez.",
        updateRetry: "Réessayer",

        title: "Votre PC",
        subtitle: "Analysé sur cet ordinateur. Envoyé uniquement au compte que vous avez lié.",
        rescan: "Relancer l'analyse",
        scanning: "Analyse…",
        scannedAt: "Analysé {when}",
        neverScanned: "Pas encore analysé",
        gpu: "Carte graphique",
        cpu: "Processeur",
        ram: "Mémoire",
        storage: "Stockage",
        os: "Système",
        display: "Écran",
        gpuUnknown: "Non détectée",
        cpuUnknown: "Non détecté",
        ramUnknown: "Non détectée",
        storageUnknown: "Non détecté",
        osUnknown: "Non détecté",
        displayUnknown: "Non détecté",
        vram: "{value} de VRAM",
        cores: "{cores} cœurs, {threads} threads",
        threads: "{threads} threads",
        free: "{free} libres sur {total}",
        freeLargest: "Disque avec le plus d'espace libre",
        refresh: "{hz} Hz",

        welcomeEyebrow: "Bienvenue",
        welcomeTitle: "Connectez ce PC à votre compte",
        welcomeLede:
            "Chaque fiche de jeu sur {brand} vous dira alors si votre PC le fait tourner, avec une fourchette " +
            "de FPS estimée. Un clic sur le site, une fois connecté à votre compte.",
        welcomeCta: "Connecter à mon compte",
        connecting: "Ouverture…",
        scanRunning: "Analyse de ce PC…",
        scanDone: `PC analysé${NBSP}: {gpu}`,
        scanDoneNoGpu: "PC analysé",

        codeLabel: "Code de liaison",
        codeHelp: "Une page s'est ouverte dans votre navigateur. Vérifiez qu'elle affiche ce code, puis autorisez.",
        codeHelpNoBrowser:
            "Votre navigateur n'a pas pu être ouvert. Ouvrez l'adresse ci-dessous dans un navigateur, " +
            "vérifiez qu'elle affiche ce code, puis autorisez.",
        verifyAddress: "Adresse à ouvrir",
        copy: "Copier",
        copied: "Copié",
        waiting: "En attente de votre validation…",
        expiresIn: "Expire dans {time}",
        reopen: "Rouvrir la page",
        cancel: "Annuler",

        accountTitle: "Compte",
        linkedAs: "Lié à",
        syncCta: "Envoyer mon profil",
        syncing: "Envoi…",
        syncedAt: "Envoyé {when}",
        notSynced: "Pas encore envoyé",
        syncPending:
            "Votre dernière analyse n'a pas encore atteint le site${NBSP}; nouvel essai en cours. Dernier envoi {when}.",
        syncPendingNever: `Votre profil n'a pas encore atteint le site${NBSP}; nouvel essai en cours.`,
        syncAuto: "Renvoyé automatiquement quand une analyse trouve un changement.",
        deviceName: `Nommé «${NBSP}{name}${NBSP}» sur votre compte`,
        openGames: "Parcourir les jeux",
        unlink: "Délier ce PC",
        unlinkConfirm: `Délier ce PC${NBSP}? Son profil sera supprimé de votre compte.`,
        unlinkYes: "Délier",
        unlinkNo: "Garder",
        dataFolderMadePrivate:
            "D'autres utilisateurs de cet ordinateur pouvaient modifier le dossier de données du programme. " +
            "Il n'est plus accessible qu'à vous, prêt à garder la liaison.",
        unlinkedOk: "Ce PC est délié, et son profil a été retiré de votre compte.",

        linkedOk: "PC ajouté à votre compte. Les fiches de jeu affichent maintenant votre verdict.",
        syncOk: "Profil envoyé. Les fiches de jeu affichent maintenant votre verdict.",
        linkedOkNoGpu:
            "PC ajouté à votre compte. Aucune carte graphique n'a été trouvée, les fiches de jeu ne peuvent donc " +
            "pas afficher de verdict.",
        syncOkNoGpu:
            "Profil envoyé. Aucune carte graphique n'a été trouvée, les fiches de jeu ne peuvent donc pas " +
            "afficher de verdict.",
        gpuUnrated:
            `Votre carte graphique n'est pas encore dans nos tables${NBSP}: ` +
            "les verdicts resteront inconnus pour l'instant.",
        errNetwork: "Impossible de joindre {site}. Vérifiez votre connexion et réessayez.",
        errRevoked: "Ce PC a été délié de votre compte. Liez-le à nouveau pour continuer la synchronisation.",
        errServer: "Le serveur n'a pas pu traiter la demande. Réessayez dans un instant.",
        errStorage: `Enregistrement impossible sur cet ordinateur${NBSP}: {message}`,
        errNoScan: "Analysez d'abord votre PC.",
        linkDenied: "La liaison a été refusée sur le site.",
        linkExpired: "Le code a expiré. Recommencez.",
        linkConsumed: "Ce code a déjà servi. Recommencez.",
        browserFailed: "Votre navigateur n'a pas pu être ouvert. Ouvrez {address} dans un navigateur.",

        sentTitle: "Ce qui est envoyé",
        sentBody:
            `Une fois la liaison autorisée sur le site${NBSP}: carte graphique, processeur, mémoire, ` +
            "espace de stockage, version du système et écran, ainsi que le nom de cet ordinateur pour le " +
            "reconnaître dans votre compte.",
        neverTitle: "Jamais envoyé",
        neverBody:
            "Vos fichiers, vos jeux installés, le nom de votre session ou les numéros de série du matériel. " +
            "Le jeton de liaison reste dans le trousseau de clés de votre bureau.",
        neverBodyFile:
            "Vos fichiers, vos jeux installés, le nom de votre session ou les numéros de série du matériel. " +
            "Le jeton de liaison reste sur ce PC, dans un fichier que vous seul pouvez lire.",
        neverBodyAppKeyring:
            "Vos fichiers, vos jeux installés, le nom de votre session ou les numéros de série du matériel. " +
            "Le jeton de liaison reste dans le trousseau propre à cette application, verrouillé par une clé " +
            "que garde le trousseau de clés de votre bureau.",
        estimateNote: "Les verdicts et fourchettes de FPS du site sont des estimations, pas des mesures.",

        keyringAskingTitle: "Votre trousseau de clés demande son mot de passe",
        keyringAsking:
            "Saisissez le mot de passe du trousseau dans la fenêtre qu'il a ouverte. Le lien avec votre " +
            "compte y est conservé.",
        keyringUnreadableTitle: "Le trousseau de clés n'a pas pu être lu",
        keyringUnreadable:
            "Le lien de ce PC avec votre compte est gardé dans votre trousseau, qui n'a pas répondu ou est " +
            "resté verrouillé. Rien n'a été modifié.",
        keyringRetry: "Réessayer",

        justNow: "à l'instant",
        minutesAgo: "il y a {n} min",
        hoursAgo: "il y a {n} h",

        previewTitle: "Ce que le site recevra",
        previewLede:
            "Ces informations sur ce PC vont à votre compte quand vous autorisez la liaison, puis quand elles " +
            "changent. Rien n'est envoyé avant.",
        gpuNotFound: "Aucune carte graphique n'a été trouvée sur ce PC.",
        reopenBrowser: "Réessayer d'ouvrir le navigateur",
        updateFailedReason: `La mise à jour n'a pas pu être installée${NBSP}: {reason}`,
        updateManual:
            `La version {version} est disponible (vous avez la {current}). Cette copie ne peut pas se mettre à jour ` +
            `elle-même${NBSP}: ajoutez le dépôt de {site}/desktop à votre gestionnaire de paquets, et les mises à ` +
            "jour du système l'apporteront.",
        updateFromSystem:
            "La version {version} est disponible (vous avez la {current}). Les mises à jour du système l'apporteront.",
        updateNotes: `Nouveautés${NBSP}: {notes}`,
        about: "À propos",
        aboutTitle: "À propos de {product}",
        aboutVersion: "Version {version}",
        aboutLicence: `Licence${NBSP}: libre d'utilisation et de partage sans modification${NBSP}; autres droits réservés à {brand}.`,
        aboutShortcut: `Raccourci${NBSP}: F1`,
        aboutSite: "Site web",
        aboutFiles: "Fichiers qu'il écrit",
        aboutClose: "Fermer",
        fileState: "Analyse, compte et état de la liaison",
        fileToken: "Jeton de liaison, seulement si aucun trousseau ne peut le garder",
        fileWindow: "Taille de la fenêtre",
        fileLocale: "Langue choisie",
    },
};

export const LOCALE_STORAGE_KEY = "locale";

// The text for `key` in `locale`, with placeholders filled. Values are inserted as plain
// text (split and join rather than a pattern replace), so a value holding "$&" or braces is
// written as it stands; placeholders that `vars` does not name are left in the text.
export function t(locale, key, vars = {}) {
    const table = messages[locale] ?? messages.en;
    let text = Object.hasOwn(table, key) ? table[key] : Object.hasOwn(messages.en, key) ? messages.en[key] : key;
    for (const [name, value] of Object.entries(vars ?? {})) {
        text = text.split(`{${name}}`).join(String(value));
    }
    return text;
}

// The saved language, or null when none is saved or local storage cannot be read (a web
// view may refuse storage; the page then simply follows the preferred language).
export function readStoredLocale() {
    try {
        return globalThis.localStorage?.getItem(LOCALE_STORAGE_KEY) ?? null;
    } catch {
        return null;
    }
}

export function saveLocale(locale) {
    try {
        globalThis.localStorage?.setItem(LOCALE_STORAGE_KEY, locale);
    } catch {
        // Not remembered; the next start follows the preferred language again.
    }
}

export function preferredLanguage() {
    return globalThis.navigator?.language ?? "";
}

export function pickLocale(stored = readStoredLocale(), preferred = preferredLanguage()) {
    if (stored === "en" || stored === "fr") return stored;
    const tag = (preferred || "en").toLowerCase();
    return tag.startsWith("fr") ? "fr" : "en";
}

function intlTag(locale) {
    return locale === "fr" ? "fr-FR" : "en-US";
}

// Numbers and dates are written here as Intl.NumberFormat and Intl.DateTimeFormat write
// them in the page's two languages (en-US and fr-FR). The first Intl formatter would load
// ICU's formatting code and data into the web process: 2 MiB of its memory for a few sizes
// and a date (bench/README.md).
const NUMBER_SIGNS = {
    en: { group: ",", decimal: "." },
    // A narrow no-break space between thousands, as fr-FR writes them.
    fr: { group: "\u202f", decimal: "," },
};

// `value` (zero or more) with at most one decimal, rounded half away from zero on its
// shortest decimal form as Intl rounds, and its thousands grouped. A value that String()
// writes with an exponent, far beyond any size the page shows, is left to Intl.
function formatNumber(locale, value) {
    const text = String(value);
    if (!/^\d+(\.\d+)?$/.test(text))
        return new Intl.NumberFormat(intlTag(locale), { maximumFractionDigits: 1 }).format(value);
    const [whole, fraction = ""] = text.split(".");
    let units = BigInt(whole);
    let tenth = Number(fraction[0] ?? "0");
    if (fraction[1] >= "5") tenth += 1;
    if (tenth === 10) {
        units += 1n;
        tenth = 0;
    }
    const { group, decimal } = NUMBER_SIGNS[locale === "fr" ? "fr" : "en"];
    const grouped = String(units).replace(/\B(?=(\d{3})+$)/g, group);
    return tenth === 0 ? grouped : `${grouped}${decimal}${tenth}`;
}

const MONTHS = {
    en: ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"],
    fr: ["janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.", "août", "sept.", "oct.", "nov.", "déc."],
};

// The local calendar date of `date`: "Dec 11, 2026", "11 déc. 2026".
function formatDate(locale, date) {
    if (Number.isNaN(date.getTime())) throw new RangeError("Invalid time value");
    const day = date.getDate();
    const year = date.getFullYear();
    if (locale === "fr") return `${day} ${MONTHS.fr[date.getMonth()]} ${year}`;
    return `${MONTHS.en[date.getMonth()]} ${day}, ${year}`;
}

const MB_PER_GB = 1024;
const MB_PER_TB = 1024 * 1024;

// A size given in megabytes (1024 between units), or "" when the size is missing.
export function size(locale, mb) {
    if (mb === null || mb === undefined) return "";
    const fr = locale === "fr";
    if (mb >= MB_PER_TB) return `${formatNumber(locale, mb / MB_PER_TB)} ${fr ? "To" : "TB"}`;
    // Rounded to whole gigabytes before formatting, so 1 048 575 MB reads "1,024 GB" and
    // never "1 TB": the unit only changes at a whole terabyte.
    if (mb >= MB_PER_GB) return `${formatNumber(locale, Math.round(mb / MB_PER_GB))} ${fr ? "Go" : "GB"}`;
    return `${mb} MB`;
}

const MS_PER_MINUTE = 60_000;

// The time elapsed since `ms` (Unix milliseconds), or "" when the time is missing or zero.
export function ago(locale, ms, now = Date.now()) {
    if (!ms) return "";
    const minutes = Math.floor((now - ms) / MS_PER_MINUTE);
    if (minutes < 1) return t(locale, "justNow");
    if (minutes < 60) return t(locale, "minutesAgo", { n: minutes });
    if (minutes < 1440) return t(locale, "hoursAgo", { n: Math.floor(minutes / 60) });
    return formatDate(locale, new Date(ms));
}

// A remaining duration as minutes and two-digit seconds; minutes are not capped at 59.
export function countdown(ms) {
    const seconds = Math.max(0, Math.round(ms / 1000));
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
