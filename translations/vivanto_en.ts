<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignore</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>Don&apos;t Save</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Help center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>feedback</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>Skin initialization failed.</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>Initializing partial skin files failed.</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>Help center</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>feedback</translation>
    </message>
</context>
</TS>
