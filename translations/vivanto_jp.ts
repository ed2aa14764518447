<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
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
        <translation>キャンセル</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Retry</source>
        <translation>再試行</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ignore</source>
        <translation>無視</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <location filename="../gui/frame/CWindowsFrame.cpp" line="+346"/>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>ヘルプセンター</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>フィードバック</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <location filename="../gui/skin/SkinManager.cpp" line="+141"/>
        <source>Skin initialization failed.</source>
        <translation>スキンの初期化に失敗しました。</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Initializing partial skin files failed.</source>
        <translation>一部のスキンファイルの初期化に失敗しました。</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <location filename="../gui/frame/TitleBar.cpp" line="+177"/>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Help center</source>
        <translation>ヘルプセンター</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>feedback</source>
        <translation>フィードバック</translation>
    </message>
</context>
</TS>
