<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>Nicht speichern</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>Die Initialisierung des Skins ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>Einige Skin-Dateien konnten nicht initialisiert werden.</translation>
    </message>
    <message>
        <source>Initializing failed!</source>
        <translation>Initialisierung fehlgeschlagen!</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>Automatische Objektivkorrektur</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>Gesichtsverbesserung</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>Augen vergrößern</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>Benutzerhandbuch</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Fehlerbericht</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Nach Updates suchen</translation>
    </message>
</context>
<context>
    <name>SplashScreenView</name>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>50%...</source>
        <translation>50 %...</translation>
    </message>
</context>
<context>
    <name>PhotoInfoWidget</name>
    <message>
        <source>Exporting 0/</source>
        <translation>Exportiere 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>Speicherordner öffnen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Exportiere</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Export abgeschlossen</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>0 Bilder löschen</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>Dateien öffnen</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>Fotos hierher ziehen</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW, JPEG, TIFF oder PNG, mindestens 800*600 px</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>Beispiel öffnen</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>Foto hinzufügen</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Dateien hinzufügen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>Vorher</translation>
    </message>
    <message>
        <source>After</source>
        <translation>Nachher</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>KI-Verbesserung</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>Objektivkorrektur</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>Gesichtsverbesserung</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>Augen vergrößern</translation>
    </message>
</context>
<context>
    <name>VivantoClass</name>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
</context>
</TS>
