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
    <message>
        <source>Initializing failed!</source>
        <translation>Initializing failed!</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>Automatic Lens Correction</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>Face enhance</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>Enlarge eyes</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Bug report</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>Check for update</translation>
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
        <translation>50%...</translation>
    </message>
</context>
<context>
    <name>PhotoInfoWidget</name>
    <message>
        <source>Exporting 0/</source>
        <translation>Exporting 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>Open the save folder</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>Exporting</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>Export Complete</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>Delete 0 sheet</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>pictures</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>Open files</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>Drag photos here</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW,JPEG,TIFF or PNG, at least 800*600px</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>Open Example</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>Add Photo</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>Add Files</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Output</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>After</source>
        <translation>After</translation>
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
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>AI Enhance</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>Lens Correct</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>Face Enhance</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>Eyes Enlarge</translation>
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
