<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
