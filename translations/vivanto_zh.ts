<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutView</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>技术支持</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>官方网站</translation>
    </message>
    <message>
        <source>© 2026 Norvale Lumaris. All rights reserved.</source>
        <translation>© 2026 Norvale Lumaris。保留所有权利。</translation>
    </message>
</context>
<context>
    <name>BugReportView</name>
    <message>
        <source>Bug Report</source>
        <translation>错误报告</translation>
    </message>
    <message>
        <source>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</source>
        <translation>请报告您在使用本软件时遇到的任何问题。我们收到报告后会尽快回复您。</translation>
    </message>
    <message>
        <source>Add attachment</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>提交</translation>
    </message>
</context>
<context>
    <name>BugreportThread</name>
    <message>
        <source>Sending the bug report was stopped.</source>
        <translation>已停止发送错误报告。</translation>
    </message>
    <message>
        <source>The mail server could not be reached.</source>
        <translation>无法连接到邮件服务器。</translation>
    </message>
    <message>
        <source>The mail server&apos;s certificate could not be verified.</source>
        <translation>无法验证邮件服务器的证书。</translation>
    </message>
    <message>
        <source>The mail server did not answer in time.</source>
        <translation>邮件服务器未及时响应。</translation>
    </message>
    <message>
        <source>The mail server refused the login.</source>
        <translation>邮件服务器拒绝了登录。</translation>
    </message>
    <message>
        <source>The connection to the mail server is not encrypted, so the login was not sent.</source>
        <translation>与邮件服务器的连接未加密，因此未发送登录信息。</translation>
    </message>
    <message>
        <source>The mail server refused the bug report.</source>
        <translation>邮件服务器拒绝了错误报告。</translation>
    </message>
    <message>
        <source>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</source>
        <translation>错误报告的附件大于 %1 MB，因此未发送错误报告。</translation>
    </message>
    <message>
        <source>The mail server offers no encryption, so the bug report was not sent.</source>
        <translation>邮件服务器不提供加密，因此未发送错误报告。</translation>
    </message>
</context>
<context>
    <name>CMessageBox</name>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>忽略</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Don&apos;t Save</source>
        <translation>不保存</translation>
    </message>
</context>
<context>
    <name>CWindowsFrame</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>帮助中心</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>反馈</translation>
    </message>
</context>
<context>
    <name>Controller</name>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</source>
        <translation>有任务正在进行。关闭将导致任务失败。仍要退出吗？</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photo is not damaged.</source>
        <translation>加载失败，请确认照片没有损坏。</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photos are not damaged.</source>
        <translation>加载失败，请确认照片没有损坏。</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>以及另外 %1 个</translation>
    </message>
    <message>
        <source>Duplicate file</source>
        <translation>重复文件</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>替换</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>The output folder cannot be written:</source>
        <translation>无法写入输出文件夹：</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>picture(s) with the same name found in target folder. Override?</source>
        <translation>张同名图片已存在于目标文件夹中。是否覆盖？</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>保留两者</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be exported.</source>
        <translation>%2 张照片中有 %1 张无法导出。</translation>
    </message>
    <message>
        <source>Supported Files</source>
        <translation>支持的文件</translation>
    </message>
    <message>
        <source>The example photo is missing:</source>
        <translation>示例照片丢失：</translation>
    </message>
    <message numerus="yes">
        <source>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</source>
        <translation>
            <numerusform>其中 %n 个文件为只读：“替换”会保留这些文件，并将新图片以带编号的名称保存在旁边。</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportPhotoThread</name>
    <message>
        <source>The photo could not be opened.</source>
        <translation>无法打开照片。</translation>
    </message>
    <message>
        <source>The photo could not be processed.</source>
        <translation>无法处理照片。</translation>
    </message>
</context>
<context>
    <name>MyApplication</name>
    <message>
        <source>Skin initialization failed.</source>
        <translation>皮肤初始化失败。</translation>
    </message>
    <message>
        <source>Initializing partial skin files failed.</source>
        <translation>部分皮肤文件初始化失败。</translation>
    </message>
    <message>
        <source>Initializing failed!</source>
        <translation>初始化失败！</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</source>
        <translation>设置文件已损坏。仍能读取的设置已保留，其余设置已恢复为默认值。损坏的文件已另存为：</translation>
    </message>
    <message>
        <source>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</source>
        <translation>无法读取设置文件（请检查其权限）。程序将使用默认设置，并保持该文件不变：</translation>
    </message>
    <message>
        <source>The program cannot start: the lock that keeps it to one running copy cannot be made:</source>
        <translation>程序无法启动：无法创建确保只运行一个副本的锁：</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>MyBugReportView</name>
    <message>
        <source>Email</source>
        <translation>电子邮件</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>姓名</translation>
    </message>
    <message>
        <source>If any problem or error occurs, please send us with detailed description and screenshots.</source>
        <translation>如果出现任何问题或错误，请将详细描述和截图发送给我们。</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <source>Email Format is Incorrect.</source>
        <translation>电子邮件格式不正确。</translation>
    </message>
</context>
<context>
    <name>MyFrame</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>Automatic Lens Correction</source>
        <translation>自动镜头校正</translation>
    </message>
    <message>
        <source>Face enhance</source>
        <translation>面部增强</translation>
    </message>
    <message>
        <source>Enlarge eyes</source>
        <translation>放大眼睛</translation>
    </message>
    <message>
        <source>User guide</source>
        <translation>用户指南</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>错误报告</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Check for update</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>No program could open the user guide:</source>
        <translation>没有程序能打开用户指南：</translation>
    </message>
</context>
<context>
    <name>MyOutputSettingView</name>
    <message>
        <source>Example</source>
        <translation>示例</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>示例：文件名</translation>
    </message>
    <message>
        <source>Example: FileName_FileName</source>
        <translation>示例：文件名_文件名</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>photo</source>
        <translation>张照片</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>张照片</translation>
    </message>
    <message>
        <source>The custom text cannot contain \, /, .. or control characters.</source>
        <translation>自定义文本不能包含 \、/、.. 或控制字符。</translation>
    </message>
    <message>
        <source>Width and height must be between 1 and 6000 pixels.</source>
        <translation>宽度和高度必须在 1 到 6000 像素之间。</translation>
    </message>
    <message>
        <source>The folder cannot be written. Please select another one.</source>
        <translation>无法写入该文件夹，请选择其他文件夹。</translation>
    </message>
    <message>
        <source>There is not enough disk space. Please clean up the destination disk or select another one.</source>
        <translation>磁盘空间不足，请清理目标磁盘或选择其他磁盘。</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>打开文件夹</translation>
    </message>
</context>
<context>
    <name>MyUpdateView</name>
    <message>
        <source>Newest Version</source>
        <translation>最新版本</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>当前版本</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
</context>
<context>
    <name>OutputSettingView</name>
    <message>
        <source>Output settings</source>
        <translation>输出设置</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>格式：</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>质量：</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>高级设置</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>位置</translation>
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
        <translation>压缩：</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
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
        <translation>位深：</translation>
    </message>
    <message>
        <source>8 bits</source>
        <translation>8 位</translation>
    </message>
    <message>
        <source>16 bits</source>
        <translation>16 位</translation>
    </message>
    <message>
        <source>Naming:</source>
        <translation>命名：</translation>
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
        <translation>保存到：</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>原始尺寸</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>屏幕尺寸</translation>
    </message>
    <message>
        <source>Dimentions</source>
        <translation>指定尺寸</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>PX</source>
        <translation>像素</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Custom text</source>
        <translation>自定义文本</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>计数器</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>时间戳</translation>
    </message>
    <message>
        <source>Leave as it is</source>
        <translation>保持不变</translation>
    </message>
    <message>
        <source>Upper case</source>
        <translation>大写</translation>
    </message>
    <message>
        <source>Lower case</source>
        <translation>小写</translation>
    </message>
    <message>
        <source>Start with:</source>
        <translation>起始：</translation>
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
        <translation>示例：文件名</translation>
    </message>
    <message>
        <source>Resize:</source>
        <translation>尺寸：</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>前缀</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>主体</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>后缀</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>字母</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
</context>
<context>
    <name>PhotoInfoWidget</name>
    <message>
        <source>Exporting 0/</source>
        <translation>正在导出 0/</translation>
    </message>
    <message>
        <source>Open the save folder</source>
        <translation>打开保存文件夹</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>Exporting</source>
        <translation>正在导出</translation>
    </message>
    <message>
        <source>Export Complete</source>
        <translation>导出完成</translation>
    </message>
    <message>
        <source>Delete 0 sheet</source>
        <translation>删除 0 张</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>pictures</source>
        <translation>张图片</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Open files</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Norvale Lumaris</source>
        <translation>Norvale Lumaris</translation>
    </message>
    <message>
        <source>Drag photos here</source>
        <translation>将照片拖到这里</translation>
    </message>
    <message>
        <source>RAW,JPEG,TIFF or PNG, at least 800*600px</source>
        <translation>RAW、JPEG、TIFF 或 PNG，至少 800*600 像素</translation>
    </message>
    <message>
        <source>Open Example</source>
        <translation>打开示例</translation>
    </message>
    <message>
        <source>Add Photo</source>
        <translation>添加照片</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>添加文件</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
    <message>
        <source>%1 of %2 photos exported</source>
        <translation>已导出 %1 张照片，共 %2 张</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>No program could open the save folder:</source>
        <translation>没有程序能打开保存文件夹：</translation>
    </message>
    <message>
        <source>The save folder no longer exists:</source>
        <translation>保存文件夹已不存在：</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Before</source>
        <translation>处理前</translation>
    </message>
    <message>
        <source>After</source>
        <translation>处理后</translation>
    </message>
    <message>
        <source>Update:failed to find product record.</source>
        <translation>更新：找不到产品记录。</translation>
    </message>
    <message>
        <source>Updateable</source>
        <translation>可更新</translation>
    </message>
    <message>
        <source>Update:you are using the newest version.</source>
        <translation>更新：您使用的是最新版本。</translation>
    </message>
    <message>
        <source>Update:xml data error.</source>
        <translation>更新：XML 数据错误。</translation>
    </message>
    <message>
        <source>Time out in requesting background data. (-100)</source>
        <translation>请求后台数据超时。(-100)</translation>
    </message>
    <message>
        <source>Internal data error.</source>
        <translation>内部数据错误。</translation>
    </message>
    <message>
        <source>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</source>
        <translation>程序无法连接到互联网。您可以在“设置 - 连接”中修改代理设置。</translation>
    </message>
    <message>
        <source>Other errors. Please contact our Customer Service Center.</source>
        <translation>其他错误。请联系我们的客户服务中心。</translation>
    </message>
    <message numerus="yes">
        <source>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</source>
        <translation>
            <numerusform>Norvale Lumaris 不支持小于 800*600 像素的照片，共有 %n 张照片不符合要求</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>There are %n repeated pictures</source>
        <translation>
            <numerusform>共有 %n 张重复的图片</numerusform>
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
        <translation>提示</translation>
    </message>
    <message>
        <source>Bug report sending. Please send another later.</source>
        <translation>正在发送错误报告，请稍后再发送另一份。</translation>
    </message>
    <message>
        <source>Please describe the problem clearly before submitting.</source>
        <translation>提交前请清楚地描述问题。</translation>
    </message>
    <message>
        <source>Unknown error. Try again please.</source>
        <translation>未知错误，请重试。</translation>
    </message>
    <message>
        <source>Bug report sent successfully.</source>
        <translation>错误报告发送成功。</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>错误报告</translation>
    </message>
    <message>
        <source>Failed. Bug report sending failed. Pplease try again.</source>
        <translation>失败。错误报告发送失败，请重试。</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Help center</source>
        <translation>帮助中心</translation>
    </message>
    <message>
        <source>feedback</source>
        <translation>反馈</translation>
    </message>
</context>
<context>
    <name>UpdateView</name>
    <message>
        <source>Software update</source>
        <translation>软件更新</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>您使用的是最新版本。</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Update check failed. Please try again later.</source>
        <translation>检查更新失败，请稍后重试。</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
</context>
<context>
    <name>Vivanto</name>
    <message>
        <source>AI Enhance</source>
        <translation>AI 增强</translation>
    </message>
    <message>
        <source>Lens Correct</source>
        <translation>镜头校正</translation>
    </message>
    <message>
        <source>Face Enhance</source>
        <translation>面部增强</translation>
    </message>
    <message>
        <source>Eyes Enlarge</source>
        <translation>眼睛放大</translation>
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
