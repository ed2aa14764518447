<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Don&apos;t Save</source>
        <translation>Don&apos;t Save</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <location filename="../gui/frame/CWindowsFrame.cpp" line="+346"/>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Help center</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>feedback</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <location filename="../gui/skin/SkinManager.cpp" line="+141"/>
        <source>Skin initialization failed.</source>
        <translation>Skin initialization failed.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Initializing partial skin files failed.</source>
        <translation>Initializing partial skin files failed.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <location filename="../gui/frame/TitleBar.cpp" line="+177"/>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>Help center</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>feedback</translation>
    </message>
</context>
</TS>
