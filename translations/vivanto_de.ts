<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CMessageBox</name>
    <message>
        <location filename="../gui/frame/CMessageBox.cpp" line="+31"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ignore</source>
        <translation>Ignorieren</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Don&apos;t Save</source>
        <translation>Nicht speichern</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <location filename="../gui/frame/CWindowsFrame.cpp" line="+346"/>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <location filename="../gui/skin/SkinManager.cpp" line="+141"/>
        <source>Skin initialization failed.</source>
        <translation>Die Initialisierung des Skins ist fehlgeschlagen.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Initializing partial skin files failed.</source>
        <translation>Einige Skin-Dateien konnten nicht initialisiert werden.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <location filename="../gui/frame/TitleBar.cpp" line="+177"/>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Hilfe-Center</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>Feedback</translation>
    </message>
</context>
</TS>
