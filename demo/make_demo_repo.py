#!/usr/bin/python3
"""Builds the demo server repository and the demo game folder.

  make_demo_repo.py OUT_DIR

OUT_DIR/server/Pallax4/ModularServer  the server directory (served over FTP)
OUT_DIR/game/World_of_Tanks           a game folder for the demo

Everything is generated: text files in Windows-1252 with CR LF, mod archives
with backslash entry names, and JPEG preview pictures drawn here.
"""
import io
import os
import sys
import zipfile

try:
    from PIL import Image, ImageDraw
except ImportError:  # pictures are optional for a bare start-up
    Image = None

GAME_VERSION = "1.23.0.0"
SERVER_DIR = "Pallax4/ModularServer"


def write_lines(path, lines):
    with open(path, "w", encoding="cp1252", newline="") as f:
        for line in lines:
            f.write(line + "\r\n")


def lines_bytes(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def picture(text, hue, description=""):
    if Image is None:
        return None
    w, h = 640, 360
    img = Image.new("RGB", (w, h))
    draw = ImageDraw.Draw(img)
    r0, g0, b0 = hue
    for y in range(h):
        t = y / h
        draw.line([(0, y), (w, y)], fill=(int(r0 * (1 - t) + 20 * t), int(g0 * (1 - t) + 24 * t), int(b0 * (1 - t) + 28 * t)))
    # a simple tank silhouette
    draw.rectangle([200, 200, 440, 250], fill=(40, 44, 40))
    draw.rectangle([260, 165, 380, 205], fill=(55, 60, 55))
    draw.rectangle([370, 178, 520, 190], fill=(55, 60, 55))
    for x in range(215, 440, 30):
        draw.ellipse([x, 240, x + 24, 264], fill=(25, 25, 25))
    draw.text((20, 20), text, fill=(240, 240, 240))
    if description:
        draw.text((20, 40), description, fill=(210, 210, 210))
    buf = io.BytesIO()
    img.save(buf, "JPEG", quality=80)
    return buf.getvalue()


# (id, name, category, optional, pictures, source link, video link, files, options)
MODS = [
    (1, "Clean Crosshair", "Crosshairs", False, 3, "https://example.org/clean-crosshair", "https://example.org/video/1",
     {"gui/crosshair/clean.swf": "crosshair clean\n"}),
    (2, "Classic Crosshair", "Crosshairs", False, 2, "", "",
     {"gui/crosshair/classic.swf": "crosshair classic\n"}),
    (3, "Sniper Zoom", "Crosshairs", True, 1, "https://example.org/zoom", "",
     {"scripts/client/gui/mods/mod_zoom.pyc": "zoom\n"}),
    (4, "Minimal Damage Panel", "Damage Panels", False, 2, "", "https://example.org/video/4",
     {"gui/flash/DamagePanel.swf": "damage panel minimal\n"}),
    (5, "Colored Damage Log", "Damage Panels", False, 1, "https://example.org/damage-log", "",
     {"gui/flash/DamageLog.swf": "damage log\n", "configs/damage_log.cfg": "color=yes\n"}),
    (6, "Battle Hangar", "Hangars", False, 3, "", "",
     {"spaces/hangar_battle/space.bin": "hangar battle\n"}),
    (7, "Winter Hangar", "Hangars", False, 1, "https://example.org/winter", "",
     {"spaces/hangar_winter/space.bin": "hangar winter\n"}),
    (8, "Session Statistics", "Damage Panels", False, 0, "", "",
     {"gui/flash/SessionStats.swf": "session stats\n"}),
]
# Option files of two mods: line options (.opt) and file options (.opt2).
def opt_lines(config_path, groups, flag=""):
    lines = [""] * 102
    lines[0] = config_path
    for g, (caption, line_no, choices) in enumerate(groups):
        lines[1 + 14 * g] = caption
        lines[2 + 14 * g] = str(line_no)
        for j in range(6):
            if j < len(choices):
                lines[3 + 14 * g + 2 * j], lines[4 + 14 * g + 2 * j] = choices[j]
            else:
                lines[3 + 14 * g + 2 * j] = "Option%d" % (j + 1)
    lines[100] = flag
    return lines


OPTIONS = {
    9: {
        "opt": opt_lines("res_mods/%s/configs/markers.cfg" % GAME_VERSION, [
            ("Marker colour", 2, [("Red", "colour=red"), ("Green", "colour=green"), ("Blue", "colour=blue")]),
            ("Marker size", 3, [("Small", "size=1"), ("Big", "size=2")]),
        ]),
    },
    10: {
        "opt2": ["1",
                 "Red sight", "res_mods\\%s\\gui\\sight_red.xml" % GAME_VERSION,
                 "Green sight", "res_mods\\%s\\gui\\sight_green.xml" % GAME_VERSION,
                 "Yellow sight", "res_mods\\%s\\gui\\sight_yellow.xml" % GAME_VERSION,
                 ] + [""] * 14 + ["SAME"],
        "opt2_files": {
            "sight_red.xml": "<sight colour=\"red\"/>\n",
            "sight_green.xml": "<sight colour=\"green\"/>\n",
            "sight_yellow.xml": "<sight colour=\"yellow\"/>\n",
        },
    },
}
MODS.append((9, "Marker Colours", "Damage Panels", False, 2, "https://example.org/markers", "",
             {"configs/markers.cfg": "[markers]\ncolour=red\nsize=1\n"}))
MODS.append((10, "Coloured Sight", "Crosshairs", False, 1, "", "",
             {"gui/sight_red.xml": "<sight colour=\"red\"/>\n"}))

# The XVM package: its configuration folder res_mods\configs\xvm\default with
# two .xc files, and the package marker by which Pallax knows XVM is installed.
# Its .opt file holds only the flag that opens the XVM settings after the install.
XVM_CAROUSEL = "\ufeff" + "\r\n".join([
    "/**",
    " * Tank carousel (Pallax demo XVM configuration).",
    " */",
    "{",
    "  \"carousel\": {",
    "    \"enabled\": true,",
    "    \"rows\": 1,",
    "    \"zoom\": 1.0,",
    "    \"showUsedSlots\": true,",
    "    \"showTotalSlots\": false",
    "  }",
    "}",
    ""])
XVM_BATTLE = "\r\n".join([
    "/**",
    " * Battle interface (Pallax demo XVM configuration).",
    " */",
    "{",
    "  \"battle\": {",
    "    \"clockFormat\": \"H:i\",",
    "    \"mirroredVehicleIcons\": true,",
    "    \"showPostmortemTips\": true",
    "  }",
    "}",
    ""])
MODS.append((11, "XVM (demo package)", "XVM", False, 1, "https://example.org/xvm", "",
             {"res_mods/configs/xvm/default/carousel.xc": XVM_CAROUSEL,
              "res_mods/configs/xvm/default/battle.xc": XVM_BATTLE,
              "res_mods/mods/xfw_packages/xvm_main/xfw_package.json": "{\"id\": \"com.modxvm.xvm\"}\n"}))
OPTIONS[11] = {"opt": opt_lines("", [], "OPEN_XVM")}


def xvm_record(name, xc_file, search, values, pictures=("", ""), second=None):
    """One XVM option record: 34 lines."""
    lines = [""] * 34
    lines[0], lines[1], lines[2], lines[3] = name, "Radiogroup", xc_file, search
    for v, (label, replacement) in enumerate(values, start=1):
        lines[2 + 2 * v], lines[3 + 2 * v] = label, replacement
    lines[24] = "default"
    lines[25], lines[26] = pictures
    lines[27], lines[28], lines[29] = second if second else ("RESERVE 4", "RESERVE 5", "RESERVE 6")
    lines[30:34] = ["RESERVE 7", "RESERVE 8", "RESERVE 9", "RESERVE 10"]
    return lines


XVM_CATEGORIES = ["Carousel", "Battle"]
XVM_OPTIONS = [
    xvm_record("Carousel rows", "carousel.xc", "    \"rows\":",
               [("One row", "    \"rows\": 1,"), ("Two rows", "    \"rows\": 2,"),
                ("Three rows", "    \"rows\": 3,"), ("Four rows", "    \"rows\": 4,")],
               ("xvm_rows1.jpg", "xvm_rows2.jpg")) +
    xvm_record("Extended carousel", "carousel.xc", "    \"enabled\":",
               [("On", "    \"enabled\": true,"), ("Off", "    \"enabled\": false,")],
               ("xvm_carousel.jpg", ""),
               ("    \"zoom\":", "    \"zoom\": 1.0,", "    \"zoom\": 0.8,")) +
    xvm_record("Used slots", "carousel.xc", "    \"showUsedSlots\":",
               [("Show", "    \"showUsedSlots\": true,"), ("Hide", "    \"showUsedSlots\": false,")]),
    xvm_record("Clock", "battle.xc", "    \"clockFormat\":",
               [("24 hours", "    \"clockFormat\": \"H:i\","), ("12 hours", "    \"clockFormat\": \"h:i A\",")],
               ("xvm_clock.jpg", "")) +
    xvm_record("Vehicle icons", "battle.xc", "    \"mirroredVehicleIcons\":",
               [("Mirrored", "    \"mirroredVehicleIcons\": true,"),
                ("As they are", "    \"mirroredVehicleIcons\": false,")]) +
    xvm_record("Tips after death", "battle.xc", "    \"showPostmortemTips\":",
               [("Show", "    \"showPostmortemTips\": true"), ("Hide", "    \"showPostmortemTips\": false")]),
]
XVM_PICTURES = {
    "xvm_rows1.jpg": ("Carousel: one row", (90, 120, 160)),
    "xvm_rows2.jpg": ("Carousel: several rows", (70, 130, 80)),
    "xvm_carousel.jpg": ("Extended carousel", (150, 90, 60)),
    "xvm_clock.jpg": ("Battle clock", (130, 110, 150)),
}

# A short description of each mod: its developer line names what it does, and
# its preview pictures carry the text under the name.
DESCRIPTIONS = {
    1: "a thin, clean crosshair",
    2: "the classic crosshair of older versions",
    3: "an extra sniper zoom step",
    4: "a smaller damage panel",
    5: "a damage log coloured by damage type",
    6: "the battle hangar",
    7: "a snowy winter hangar",
    8: "statistics of the current session",
    9: "vehicle markers in the colour and size you choose",
    10: "a sight in red, green or yellow",
    11: "the XVM interface with its settings window",
}


CATEGORIES = ["Crosshairs", "Damage Panels", "Hangars", "XVM"]
SINGLE_CHOICE = ["Hangars"]
HUES = [(90, 120, 160), (150, 90, 60), (70, 130, 80), (130, 110, 150)]


def mod_archive(mod):
    mid, name, cat, optional, pics, src, video, files = mod
    stamp = "12.12.2026 1%d:00:00" % (mid % 10)
    entries = {}
    listing = []
    for rel, content in files.items():
        if rel.startswith("res_mods/") or rel.startswith("mods/"):
            game_rel = "\\".join(rel.split("/"))  # a path in the game folder as it stands
        else:
            top = "res_mods" if not rel.startswith("scripts") else "mods"
            game_rel = "\\".join([top, GAME_VERSION] + rel.split("/"))
        entries["Files\\%d\\%s" % (mid, game_rel)] = content.encode()
        listing.append(game_rel)
    record = ["Demo Admin", "Demo team: %s" % DESCRIPTIONS[mid], src or "https://example.org/pallax-demo/%d" % mid,
              video, stamp]
    options = OPTIONS.get(mid, {})
    if "opt" in options:
        entries["Files\\%d.opt" % mid] = lines_bytes(options["opt"])
    if "opt2" in options:
        entries["Files\\%d.opt2" % mid] = lines_bytes(options["opt2"])
        for name_, content in options["opt2_files"].items():
            entries["Files\\OPT2\\%s" % name_] = content.encode()
    entries["INF_INFO\\%d.inf" % mid] = lines_bytes(record)
    entries["INF_FILES\\%d.inf" % mid] = lines_bytes(listing)
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name_, data in entries.items():
            z.writestr(name_, data)
    return buf.getvalue(), record, stamp


# Interface languages: key and value lines as the admin window's language
# editor writes them. English is the built-in text (choosing it returns to
# it); German is stored in Windows-1252, Polish, whose letters lie outside
# Windows-1252, in UTF-8 with a byte order mark.
LANGUAGE_TEXTS = {
    "English": {
        "MainCat": "Categories", "MainCat1": "Crosshairs", "MainCat2": "Damage Panels", "MainCat3": "Hangars",
        "InstallButton": "Install Mods", "StartButton": "Start Game", "DownloadContent": "Content to Download: ",
        "cleaningsettings": "cleaning settings",
        "DownloadAllPreviewPicturesNOW": ["Download ALL", "preview", "pictures now"],
        "MyConfig": " My Config ", "LoadFromFile": "Load from File", "SaveToFile": "Save to File",
        "Settings": "Settings", "StartCleaning": "start cleaning", "CleaningSettingsMenu": "cleaning settings",
        "OpenXVMSettings": "open xvm settings", "DonationTab": "Donate", "DonationWithPayPal": "Donate with PayPal",
        "DonationWithMining": "Donate with Mining", "ZeroCaptionofProgressbar": "Database update ...",
        "FirstCaptionofProgressbar": "Database is up to date ! (Click here for changes)",
        "DeveloperSource": "Source: ", "Developer": "Developer: ", "UploadDate": "Upload Date: ",
        "SettingsFormTitle": "Settings", "SettingTabTitle": "Settings", "WotDirectory": "World of Tanks Directory",
        "AutoDetect": "Auto Detect", "MostUsedModsbyStartup": "PreDownload most used Mods by StartUp ",
        "ShowLogbyStartup": "Show Log Window by StartUp",
        "SaveWindowsPOSSettings": 'Save Windows Position/Size and Chat Zoom with "SaveSettings"',
        "EditFontCategorys": "Edit Font of Categories", "EditFontModlist": "Edit Font of Modlist",
        "EditFontInfo": "Edit Font of Description", "SetDefaultFont": "Set default",
        "CleaningSettingsINFO": "select which Files will be deleted if you use the CLEANING BUTTON on the Mainform.",
        "modsfolder": "mods Folder", "resmodsfolder": "res_mods Folder", "replays": "Game Replays",
        "screenshots": "Game Screenshots", "dlcontentreset": "Pallax Download Content (Reset)",
        "userconfigs": "Pallax / user Configs (not recommended)",
        "prevpictures": "Pallax Preview Pictures (not recommended)", "LanguageTabTitle": "Language",
        "LanguageDownload": "Download all Languages", "SelectLanguage": "Select Language",
        "SettingsSaveButton": "Ok, save", "SettingsCancelButton": "No, cancel",
        "UploaderName": "Uploader: ", "DeleteQuestion": "Start cleaning now ?",
        "NothingSelected": 'Noting selected for cleaning!!! Please select min. 1 "File Category" ',
        "cleaningend": "Finished !", "xvmnotfoundmessage": "XVM not found... Please Install first: XVM default",
        "SelectaOption": "Please select a option: ", "NotFound": "not found!",
    },
    "Deutsch": {
        "MainCat": "Kategorien", "MainCat1": "Fadenkreuze", "MainCat2": "Schadensanzeigen", "MainCat3": "Garagen",
        "InstallButton": "Mods installieren", "StartButton": "Spiel starten", "DownloadContent": "Zu laden: ",
        "cleaningsettings": "Reinigung einstellen",
        "DownloadAllPreviewPicturesNOW": ["ALLE", "Vorschaubilder", "jetzt laden"],
        "MyConfig": " Meine Konfiguration ", "LoadFromFile": "Aus Datei laden", "SaveToFile": "In Datei speichern",
        "Settings": "Einstellungen", "StartCleaning": "Reinigung starten", "CleaningSettingsMenu": "Reinigung einstellen",
        "OpenXVMSettings": "XVM-Einstellungen öffnen", "DonationTab": "Spenden",
        "DonationWithPayPal": "Mit PayPal spenden", "DonationWithMining": "Mit Mining spenden",
        "ZeroCaptionofProgressbar": "Datenbank wird aktualisiert ...",
        "FirstCaptionofProgressbar": "Datenbank ist aktuell ! (Klick für Änderungen)",
        "DeveloperSource": "Quelle: ", "Developer": "Entwickler: ", "UploadDate": "Hochgeladen am: ",
        "SettingsFormTitle": "Einstellungen", "SettingTabTitle": "Allgemein",
        "WotDirectory": "World of Tanks Verzeichnis", "AutoDetect": "Automatisch finden",
        "MostUsedModsbyStartup": "Meistgenutzte Mods beim Start vorladen ",
        "ShowLogbyStartup": "Protokollfenster beim Start zeigen",
        "SaveWindowsPOSSettings": 'Fensterposition/-größe und Chat-Zoom mit "Speichern" sichern',
        "EditFontCategorys": "Schrift der Kategorien", "EditFontModlist": "Schrift der Modliste",
        "EditFontInfo": "Schrift der Beschreibung", "SetDefaultFont": "Standard",
        "CleaningSettingsINFO": "Wählen Sie, welche Dateien die REINIGUNG im Hauptfenster löscht.",
        "modsfolder": "Ordner mods", "resmodsfolder": "Ordner res_mods", "replays": "Wiederholungen",
        "screenshots": "Bildschirmfotos", "dlcontentreset": "Pallax-Downloads (Zurücksetzen)",
        "userconfigs": "Pallax-/Benutzerkonfigurationen (nicht empfohlen)",
        "prevpictures": "Pallax-Vorschaubilder (nicht empfohlen)", "LanguageTabTitle": "Sprache",
        "LanguageDownload": "Alle Sprachen herunterladen", "SelectLanguage": "Sprache wählen",
        "SettingsSaveButton": "Ok, speichern", "SettingsCancelButton": "Nein, abbrechen",
        "UploaderName": "Hochgeladen von: ", "DeleteQuestion": "Jetzt reinigen ?",
        "NothingSelected": 'Nichts zum Reinigen gewählt!!! Bitte mindestens eine "Dateikategorie" wählen ',
        "cleaningend": "Fertig !", "xvmnotfoundmessage": "XVM nicht gefunden... Bitte zuerst installieren: XVM default",
        "SelectaOption": "Bitte eine Option wählen: ", "NotFound": "nicht gefunden!",
    },
    "Polski": {
        "MainCat": "Kategorie", "MainCat1": "Celowniki", "MainCat2": "Panele obrażeń", "MainCat3": "Garaże",
        "InstallButton": "Zainstaluj mody", "StartButton": "Uruchom grę", "DownloadContent": "Do pobrania: ",
        "cleaningsettings": "Ustawienia czyszczenia",
        "DownloadAllPreviewPicturesNOW": ["Pobierz WSZYSTKIE", "podglądy", "teraz"],
        "MyConfig": " Moja konfiguracja ", "LoadFromFile": "Wczytaj z pliku", "SaveToFile": "Zapisz do pliku",
        "Settings": "Ustawienia", "StartCleaning": "Rozpocznij czyszczenie", "CleaningSettingsMenu": "Ustawienia czyszczenia",
        "OpenXVMSettings": "Otwórz ustawienia XVM", "DonationTab": "Wesprzyj",
        "DonationWithPayPal": "Wesprzyj przez PayPal", "DonationWithMining": "Wesprzyj przez kopanie",
        "ZeroCaptionofProgressbar": "Aktualizacja bazy ...",
        "FirstCaptionofProgressbar": "Baza jest aktualna ! (Kliknij, aby zobaczyć zmiany)",
        "DeveloperSource": "Źródło: ", "Developer": "Autor: ", "UploadDate": "Data dodania: ",
        "SettingsFormTitle": "Ustawienia", "SettingTabTitle": "Ogólne", "WotDirectory": "Katalog World of Tanks",
        "AutoDetect": "Wykryj automatycznie", "MostUsedModsbyStartup": "Pobieraj najczęściej używane mody przy starcie ",
        "ShowLogbyStartup": "Pokaż okno dziennika przy starcie",
        "SaveWindowsPOSSettings": 'Zapisuj położenie/rozmiar okien i powiększenie czatu przy "Zapisz"',
        "EditFontCategorys": "Czcionka kategorii", "EditFontModlist": "Czcionka listy modów",
        "EditFontInfo": "Czcionka opisu", "SetDefaultFont": "Domyślna",
        "CleaningSettingsINFO": "Wybierz, które pliki usuwa przycisk CZYSZCZENIA w oknie głównym.",
        "modsfolder": "Folder mods", "resmodsfolder": "Folder res_mods", "replays": "Powtórki",
        "screenshots": "Zrzuty ekranu", "dlcontentreset": "Pobrane przez Pallax (reset)",
        "userconfigs": "Konfiguracje Pallax / użytkownika (niezalecane)",
        "prevpictures": "Podglądy Pallax (niezalecane)", "LanguageTabTitle": "Język",
        "LanguageDownload": "Pobierz wszystkie języki", "SelectLanguage": "Wybierz język",
        "SettingsSaveButton": "Ok, zapisz", "SettingsCancelButton": "Nie, anuluj",
        "UploaderName": "Dodał: ", "DeleteQuestion": "Rozpocząć czyszczenie ?",
        "NothingSelected": 'Nic nie wybrano do czyszczenia!!! Wybierz co najmniej jedną "kategorię plików" ',
        "cleaningend": "Gotowe !", "xvmnotfoundmessage": "Nie znaleziono XVM... Najpierw zainstaluj: XVM default",
        "SelectaOption": "Wybierz opcję: ", "NotFound": "nie znaleziono!",
    },
}
# How each language file is stored.
LANGUAGE_ENCODINGS = {"English": "cp1252", "Deutsch": "cp1252", "Polski": "utf-8-sig"}


def language_lines(texts):
    lines = []
    for key, value in texts.items():
        lines.append("//" + key)
        lines.extend(value if isinstance(value, list) else [value])
        lines.append("")
    return lines


def write_languages(server):
    write_lines(os.path.join(server, "Langcat.txt"), list(LANGUAGE_TEXTS))
    for name, texts in LANGUAGE_TEXTS.items():
        with open(os.path.join(server, name + ".lang"), "w", encoding=LANGUAGE_ENCODINGS[name], newline="") as f:
            for line in language_lines(texts):
                f.write(line + "\r\n")


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "demo-out")
    server = os.path.join(out, "server", SERVER_DIR)
    game = os.path.join(out, "game", "World_of_Tanks")
    os.makedirs(server, exist_ok=True)
    for d in ("mods", "res_mods"):
        os.makedirs(os.path.join(game, d), exist_ok=True)
    # No game executable: "Start Game" in the demo says "Game Application not
    # found (" instead of handing a fake program to wine.
    os.makedirs(os.path.join(game, "res_mods", "configs"), exist_ok=True)
    os.makedirs(os.path.join(game, "mods", "configs"), exist_ok=True)

    settings = [
        "Program version", "Pallax - 2.1.7 b",
        "Game version", GAME_VERSION,
        "Id count", str(len(MODS)),
        "Category columns", "3",
        "Donation link", "https://example.org/donate",
        "Status bar text", "Pallax demo server on 127.0.0.1 - double click for the project page",
        "Status bar link", "https://example.org/pallax",
        "Chat menu caption", "Chat",
        "Chat page", "http://127.0.0.1:8642/Chat.htm",
    ]
    write_lines(os.path.join(server, "Setting_Server.txt"), settings)
    write_lines(os.path.join(server, "Categorys_Server.txt"), CATEGORIES)
    write_lines(os.path.join(server, "SC.txt"), SINGLE_CHOICE)

    modlist = []
    map_entries = {}
    for mod in MODS:
        mid, name, cat, optional, pics = mod[0], mod[1], mod[2], mod[3], mod[4]
        data, record, stamp = mod_archive(mod)
        with open(os.path.join(server, "%d.zip" % mid), "wb") as f:
            f.write(data)
        with open(os.path.join(server, "%d.inf" % mid), "wb") as f:
            f.write(lines_bytes(record))
        for i in range(pics):
            jpg = picture("%s  (%d/%d)" % (name, i + 1, pics), HUES[(mid + i) % len(HUES)], DESCRIPTIONS[mid])
            if jpg is None:
                continue
            with open(os.path.join(server, "%d-%d.jpg" % (mid, i)), "wb") as f:
                f.write(jpg)
            map_entries["IMG/%d-%d.jpg" % (mid, i)] = jpg
        modlist.append("%s,%d,%s,%s,Optional=%s" % (name, mid, cat, stamp, "JA" if optional else "NEIN"))
    write_lines(os.path.join(server, "Modlist_Server.txt"), modlist)

    # The picture bundle: preview pictures only, all below IMG/ (the program
    # refuses a bundle with entries anywhere else).
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name_, data in map_entries.items():
            z.writestr(name_, data)
    with open(os.path.join(server, "MAP.zip"), "wb") as f:
        f.write(buf.getvalue())

    # The XVM option catalogue: two categories, their option files and pictures.
    write_lines(os.path.join(server, "xvmcat.txt"), XVM_CATEGORIES)
    for n, records in enumerate(XVM_OPTIONS, start=1):
        name_ = "xvmsettings.txt" if n == 1 else "xvmsettings%d.txt" % n
        write_lines(os.path.join(server, name_), records)
    for name_, (text, hue) in XVM_PICTURES.items():
        jpg = picture(text, hue)
        if jpg:
            with open(os.path.join(server, name_), "wb") as f:
                f.write(jpg)

    write_languages(server)
    write_lines(os.path.join(server, "ServerLog.log"), [
        "12.12.2026  Demo server created",
        "12.12.2026  Demo mods in four categories",
        "12.12.2026  XVM demo package and XVM options",
    ])
    # The donor list the chat window shows.
    write_lines(os.path.join(server, "Donation.txt"), [
        "Thank you to our supporters:",
        "",
        "Anna (demo)",
        "Bert (demo)",
        "Carla (demo)",
    ])
    # The game's own log, which a support report starts with.
    write_lines(os.path.join(game, "python.log"), [
        "2026-12-12 18:00:01: [INFO] Demo game started",
        "2026-12-12 18:00:04: [INFO] Loading mods from res_mods/" + GAME_VERSION,
        "2026-12-12 18:02:31: [ERROR] Demo error: the hangar did not load",
    ])
    # The chat page (served on port 8642 by scripts/demo).
    chat = os.path.join(out, "chat")
    os.makedirs(chat, exist_ok=True)
    with open(os.path.join(chat, "Chat.htm"), "w", encoding="utf-8") as f:
        f.write("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Pallax demo chat</title></head>\n"
                "<body style=\"background:#1b1d20;color:#dee0e4;font-family:sans-serif\">\n"
                "<h1>Pallax demo chat</h1>\n<p>The demo server's chat page. A real server's page is served by "
                "its own web server.</p>\n</body></html>\n")
    write_lines(os.path.join(server, "startmessage.txt"), [
        "Welcome to the Pallax demo server.",
        "Every mod here is a harmless demo package.",
        "ALLOW",
    ])
    jpg = picture("Pallax demo server", (60, 90, 140))
    if jpg:
        with open(os.path.join(server, "startmessage.jpg"), "wb") as f:
            f.write(jpg)
    print(out)


if __name__ == "__main__":
    main()
