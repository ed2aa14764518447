<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AboutView</name>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>バージョン：</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>サポート</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>ウェブサイト</translation>
    </message>
    <message>
        <source>© 2026 Norvale Lumaris. All rights reserved.</source>
        <translation>© 2026 Norvale Lumaris. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>BugReportView</name>
    <message>
        <source>Bug Report</source>
        <translation>バグレポート</translation>
    </message>
    <message>
        <source>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</source>
        <translation>本ソフトウェアの使用中に発生した問題をお知らせください。レポートを受け取り次第ご連絡いたします。</translation>
    </message>
    <message>
        <source>Add attachment</source>
        <translation>添付ファイルを追加</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>送信</translation>
    </message>
</context>
<context>
    <name>BugreportThread</name>
    <message>
        <source>Sending the bug report was stopped.</source>
        <translation>バグレポートの送信を中止しました。</translation>
    </message>
    <message>
        <source>The mail server could not be reached.</source>
        <translation>メールサーバーに接続できませんでした。</translation>
    </message>
    <message>
        <source>The mail server&apos;s certificate could not be verified.</source>
        <translation>メールサーバーの証明書を検証できませんでした。</translation>
    </message>
    <message>
        <source>The mail server did not answer in time.</source>
        <translation>メールサーバーが時間内に応答しませんでした。</translation>
    </message>
    <message>
        <source>The mail server refused the login.</source>
        <translation>メールサーバーがログインを拒否しました。</translation>
    </message>
    <message>
        <source>The connection to the mail server is not encrypted, so the login was not sent.</source>
        <translation>メールサーバーへの接続が暗号化されていないため、ログイン情報は送信されませんでした。</translation>
    </message>
    <message>
        <source>The mail server refused the bug report.</source>
        <translation>メールサーバーがバグレポートを拒否しました。</translation>
    </message>
    <message>
        <source>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</source>
        <translation>バグレポートの添付ファイルが %1 MB を超えているため、バグレポートは送信されませんでした。</translation>
    </message>
    <message>
        <source>The mail server offers no encryption, so the bug report was not sent.</source>
        <translation>メールサーバーが暗号化に対応していないため、バグレポートは送信されませんでした。</translation>
    </message>
</context>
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
    <name>Controller</name>
    <message>
        <source>Information</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</source>
        <translation>実行中のタスクがあります。終了するとタスクは失敗します。終了しますか？</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photo is not damaged.</source>
        <translation>読み込めませんでした。写真が破損していないか確認してください。</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photos are not damaged.</source>
        <translation>読み込めませんでした。写真が破損していないか確認してください。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>ほか %1 件</translation>
    </message>
    <message>
        <source>Duplicate file</source>
        <translation>重複ファイル</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>置き換え</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>The output folder cannot be written:</source>
        <translation>出力フォルダーに書き込めません：</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>picture(s) with the same name found in target folder. Override?</source>
        <translation>枚の同じ名前の画像が保存先フォルダーにあります。上書きしますか？</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>両方を保持</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be exported.</source>
        <translation>%2 枚中 %1 枚の写真を書き出せませんでした。</translation>
    </message>
    <message>
        <source>Supported Files</source>
        <translation>対応ファイル</translation>
    </message>
    <message>
        <source>The example photo is missing:</source>
        <translation>サンプル写真が見つかりません：</translation>
    </message>
    <message numerus="yes">
        <source>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</source>
        <translation>
            <numerusform>このうち %n 個のファイルは読み取り専用です。「置き換え」でもそのファイルは残し、新しい画像は番号付きの名前でその隣に保存します。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportPhotoThread</name>
    <message>
        <source>The photo could not be opened.</source>
        <translation>写真を開けませんでした。</translation>
    </message>
    <message>
        <source>The photo could not be processed.</source>
        <translation>写真を処理できませんでした。</translation>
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
    <message>
        <source>Information</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</source>
        <translation>設定ファイルが破損していました。読み取れた設定はそのまま使い、それ以外は既定値に戻しました。破損したファイルは次の名前で保管してあります:</translation>
    </message>
    <message>
        <source>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</source>
        <translation>設定ファイルを読み込めません（アクセス権を確認してください）。既定の設定を使用し、ファイルはそのままにします：</translation>
    </message>
    <message>
        <source>The program cannot start: the lock that keeps it to one running copy cannot be made:</source>
        <translation>プログラムを起動できません。同時に 1 つだけ実行するためのロックを作成できません：</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
</context>
<context>
    <name>MyBugReportView</name>
    <message>
        <source>Email</source>
        <translation>メール</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>If any problem or error occurs, please send us with detailed description and screenshots.</source>
        <translation>問題やエラーが発生した場合は、詳しい説明とスクリーンショットをお送りください。</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>添付ファイルを追加</translation>
    </message>
    <message>
        <source>Email Format is Incorrect.</source>
        <translation>メールアドレスの形式が正しくありません。</translation>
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
    <message>
        <source>No program could open the user guide:</source>
        <translation>ユーザーガイドを開けるプログラムがありません：</translation>
    </message>
</context>
<context>
    <name>MyOutputSettingView</name>
    <message>
        <source>Example</source>
        <translation>例</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>例：ファイル名</translation>
    </message>
    <message>
        <source>Example: FileName_FileName</source>
        <translation>例：ファイル名_ファイル名</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>出力</translation>
    </message>
    <message>
        <source>photo</source>
        <translation>枚の写真</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>枚の写真</translation>
    </message>
    <message>
        <source>The custom text cannot contain \, /, .. or control characters.</source>
        <translation>カスタムテキストに \、/、.. や制御文字は使えません。</translation>
    </message>
    <message>
        <source>Width and height must be between 1 and 6000 pixels.</source>
        <translation>幅と高さは 1～6000 ピクセルで指定してください。</translation>
    </message>
    <message>
        <source>The folder cannot be written. Please select another one.</source>
        <translation>このフォルダーには書き込めません。別のフォルダーを選んでください。</translation>
    </message>
    <message>
        <source>There is not enough disk space. Please clean up the destination disk or select another one.</source>
        <translation>ディスクの空き容量が足りません。保存先のディスクを整理するか、別のディスクを選んでください。</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>フォルダーを開く</translation>
    </message>
</context>
<context>
    <name>MyUpdateView</name>
    <message>
        <source>Newest Version</source>
        <translation>最新バージョン</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>現在のバージョン</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
</context>
<context>
    <name>OutputSettingView</name>
    <message>
        <source>Output settings</source>
        <translation>出力設定</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>形式：</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>画質：</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>詳細設定</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>場所</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>圧縮：</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>LZW</source>
        <translation>LZW</translation>
    </message>
    <message>
        <source>PackBits</source>
        <translation>PackBits</translation>
    </message>
    <message>
        <source>Depth:</source>
        <translation>ビット深度：</translation>
    </message>
    <message>
        <source>8 bits</source>
        <translation>8 ビット</translation>
    </message>
    <message>
        <source>16 bits</source>
        <translation>16 ビット</translation>
    </message>
    <message>
        <source>Naming:</source>
        <translation>名前：</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>Save to:</source>
        <translation>保存先：</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>元のサイズ</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>画面サイズ</translation>
    </message>
    <message>
        <source>Dimentions</source>
        <translation>サイズ指定</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>PX</source>
        <translation>px</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Custom text</source>
        <translation>カスタムテキスト</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>連番</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Leave as it is</source>
        <translation>そのまま</translation>
    </message>
    <message>
        <source>Upper case</source>
        <translation>大文字</translation>
    </message>
    <message>
        <source>Lower case</source>
        <translation>小文字</translation>
    </message>
    <message>
        <source>Start with:</source>
        <translation>開始番号：</translation>
    </message>
    <message>
        <source>DDMMYYYY</source>
        <translation>日月年</translation>
    </message>
    <message>
        <source>MMDDYYYY</source>
        <translation>月日年</translation>
    </message>
    <message>
        <source>DD MM YYYY</source>
        <translation>日 月 年</translation>
    </message>
    <message>
        <source>MM DD YYYY</source>
        <translation>月 日 年</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>例：ファイル名</translation>
    </message>
    <message>
        <source>Resize:</source>
        <translation>サイズ：</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>前</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>本体</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>後</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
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
    <message>
        <source>%1 of %2 photos exported</source>
        <translation>%2 枚中 %1 枚を書き出しました</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>No program could open the save folder:</source>
        <translation>保存フォルダーを開けるプログラムがありません：</translation>
    </message>
    <message>
        <source>The save folder no longer exists:</source>
        <translation>保存フォルダーはもう存在しません：</translation>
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
    <message>
        <source>Update:failed to find product record.</source>
        <translation>更新：製品情報が見つかりません。</translation>
    </message>
    <message>
        <source>Updateable</source>
        <translation>更新できます</translation>
    </message>
    <message>
        <source>Update:you are using the newest version.</source>
        <translation>更新：最新バージョンをお使いです。</translation>
    </message>
    <message>
        <source>Update:xml data error.</source>
        <translation>更新：XML データのエラーです。</translation>
    </message>
    <message>
        <source>Time out in requesting background data. (-100)</source>
        <translation>データの要求がタイムアウトしました。(-100)</translation>
    </message>
    <message>
        <source>Internal data error.</source>
        <translation>内部データのエラーです。</translation>
    </message>
    <message>
        <source>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</source>
        <translation>インターネットに接続できません。「設定 - 接続」でプロキシ設定を変更できます。</translation>
    </message>
    <message>
        <source>Other errors. Please contact our Customer Service Center.</source>
        <translation>その他のエラーです。カスタマーサービスセンターにお問い合わせください。</translation>
    </message>
    <message numerus="yes">
        <source>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</source>
        <translation>
            <numerusform>Norvale Lumaris は 800*600 ピクセル未満の写真に対応していません。該当する写真は %n 枚です</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>There are %n repeated pictures</source>
        <translation>
            <numerusform>重複した写真が %n 枚あります</numerusform>
        </translation>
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
    <name>TPartModel</name>
    <message>
        <source>Information</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>Bug report sending. Please send another later.</source>
        <translation>バグレポートを送信中です。しばらくしてから別のレポートを送信してください。</translation>
    </message>
    <message>
        <source>Please describe the problem clearly before submitting.</source>
        <translation>送信する前に問題をはっきりと説明してください。</translation>
    </message>
    <message>
        <source>Unknown error. Try again please.</source>
        <translation>不明なエラーです。もう一度お試しください。</translation>
    </message>
    <message>
        <source>Bug report sent successfully.</source>
        <translation>バグレポートを送信しました。</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>バグレポート</translation>
    </message>
    <message>
        <source>Failed. Bug report sending failed. Pplease try again.</source>
        <translation>失敗しました。バグレポートを送信できませんでした。もう一度お試しください。</translation>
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
    <name>UpdateView</name>
    <message>
        <source>Software update</source>
        <translation>ソフトウェアの更新</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>最新バージョンをお使いです。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Update check failed. Please try again later.</source>
        <translation>更新の確認に失敗しました。しばらくしてからもう一度お試しください。</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>再試行</translation>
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
