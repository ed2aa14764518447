<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
    <message>
        <source>No</source>
        <translation>いいえ</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>無視</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>保存しない</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>ヘルプセンター</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>フィードバック</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>スキンの初期化に失敗しました。</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>一部のスキンファイルの初期化に失敗しました。</translation>
    </message>
    <message>
        <source>Initializing failed!</source>
        <translation>初期化に失敗しました！</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>自動レンズ補正</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>顔の補正</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>目を大きく</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>ユーザーガイド</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>バグレポート</translation>
    </message>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>アップデートを確認</translation>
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
        <translation>エクスポート中 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>保存フォルダーを開く</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>エクスポート中</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>エクスポート完了</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>0 枚を削除</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>枚の写真</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>ファイルを開く</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>ここに写真をドラッグ</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW・JPEG・TIFF・PNG、800*600 ピクセル以上</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>サンプルを開く</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>写真を追加</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>ファイルを追加</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>出力</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>補正前</translation>
    </message>
    <message>
        <source>After</source>
        <translation>補正後</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>ヘルプセンター</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>フィードバック</translation>
    </message>
</context>
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>AI 補正</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>レンズ補正</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>顔の補正</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>目を大きく</translation>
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
