<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutView</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Lumaris</source>
        <translation>Lumaris</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Website</translation>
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
        <translation>Bug Report</translation>
    </message>
    <message>
        <source>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</source>
        <translation>Please report any questions you encountered during using this software. We will respond to you as soon as we receive the report.</translation>
    </message>
    <message>
        <source>Add attachment</source>
        <translation>Add attachment</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Submit</translation>
    </message>
</context>
<context>
    <name>BugreportThread</name>
    <message>
        <source>Sending the bug report was stopped.</source>
        <translation>Sending the bug report was stopped.</translation>
    </message>
    <message>
        <source>The mail server could not be reached.</source>
        <translation>The mail server could not be reached.</translation>
    </message>
    <message>
        <source>The mail server&apos;s certificate could not be verified.</source>
        <translation>The mail server&apos;s certificate could not be verified.</translation>
    </message>
    <message>
        <source>The mail server did not answer in time.</source>
        <translation>The mail server did not answer in time.</translation>
    </message>
    <message>
        <source>The mail server refused the login.</source>
        <translation>The mail server refused the login.</translation>
    </message>
    <message>
        <source>The connection to the mail server is not encrypted, so the login was not sent.</source>
        <translation>The connection to the mail server is not encrypted, so the login was not sent.</translation>
    </message>
    <message>
        <source>The mail server refused the bug report.</source>
        <translation>The mail server refused the bug report.</translation>
    </message>
    <message>
        <source>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</source>
        <translation>The bug report&apos;s attachment is larger than %1 MB, so the bug report was not sent.</translation>
    </message>
    <message>
        <source>The mail server offers no encryption, so the bug report was not sent.</source>
        <translation>The mail server offers no encryption, so the bug report was not sent.</translation>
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
    <name>Controller</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</source>
        <translation>There are on-going taks. Closing would result in on-going task failure. Still want to exit?</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photo is not damaged.</source>
        <translation>Failed to load, please make sure the photo is not damaged.</translation>
    </message>
    <message>
        <source>Failed to load, please make sure the photos are not damaged.</source>
        <translation>Failed to load, please make sure the photos are not damaged.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Duplicate file</source>
        <translation>Duplicate file</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>The output folder cannot be written:</source>
        <translation>The output folder cannot be written:</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>picture(s) with the same name found in target folder. Override?</source>
        <translation>picture(s) with the same name found in target folder. Override?</translation>
    </message>
    <message>
        <source>Keep Both</source>
        <translation>Keep Both</translation>
    </message>
    <message>
        <source>%1 of %2 photos could not be exported.</source>
        <translation>%1 of %2 photos could not be exported.</translation>
    </message>
    <message>
        <source>Supported Files</source>
        <translation>Supported Files</translation>
    </message>
    <message>
        <source>The example photo is missing:</source>
        <translation>The example photo is missing:</translation>
    </message>
    <message numerus="yes">
        <source>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</source>
        <translation>
            <numerusform>%n of these files is read-only: Replace keeps it and saves the new picture beside it under a numbered name.</numerusform>
            <numerusform>%n of these files are read-only: Replace keeps them and saves the new pictures beside them under numbered names.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportPhotoThread</name>
    <message>
        <source>The photo could not be opened.</source>
        <translation>The photo could not be opened.</translation>
    </message>
    <message>
        <source>The photo could not be processed.</source>
        <translation>The photo could not be processed.</translation>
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
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</source>
        <translation>The settings file was damaged. The settings that could still be read were kept; the others are back to their defaults. The damaged file was set aside as:</translation>
    </message>
    <message>
        <source>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</source>
        <translation>The settings file cannot be read (check its permissions). The program uses the default settings and leaves the file as it is:</translation>
    </message>
    <message>
        <source>The program cannot start: the lock that keeps it to one running copy cannot be made:</source>
        <translation>The program cannot start: the lock that keeps it to one running copy cannot be made:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>MyBugReportView</name>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>If any problem or error occurs, please send us with detailed description and screenshots.</source>
        <translation>If any problem or error occurs, please send us with detailed description and screenshots.</translation>
    </message>
    <message>
        <source>Add Attachment</source>
        <translation>Add Attachment</translation>
    </message>
    <message>
        <source>Email Format is Incorrect.</source>
        <translation>Email Format is Incorrect.</translation>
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
    <message>
        <source>No program could open the user guide:</source>
        <translation>No program could open the user guide:</translation>
    </message>
</context>
<context>
    <name>MyOutputSettingView</name>
    <message>
        <source>Example</source>
        <translation>Example</translation>
    </message>
    <message>
        <source>FileName</source>
        <translation>FileName</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Example: FileName</translation>
    </message>
    <message>
        <source>Example: FileName_FileName</source>
        <translation>Example: FileName_FileName</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>photo</source>
        <translation>photo</translation>
    </message>
    <message>
        <source>photos</source>
        <translation>photos</translation>
    </message>
    <message>
        <source>The custom text cannot contain \, /, .. or control characters.</source>
        <translation>The custom text cannot contain \, /, .. or control characters.</translation>
    </message>
    <message>
        <source>Width and height must be between 1 and 6000 pixels.</source>
        <translation>Width and height must be between 1 and 6000 pixels.</translation>
    </message>
    <message>
        <source>The folder cannot be written. Please select another one.</source>
        <translation>The folder cannot be written. Please select another one.</translation>
    </message>
    <message>
        <source>There is not enough disk space. Please clean up the destination disk or select another one.</source>
        <translation>There is not enough disk space. Please clean up the destination disk or select another one.</translation>
    </message>
    <message>
        <source>Open directory</source>
        <translation>Open directory</translation>
    </message>
</context>
<context>
    <name>MyUpdateView</name>
    <message>
        <source>Newest Version</source>
        <translation>Newest Version</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Current Version</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>OutputSettingView</name>
    <message>
        <source>Output settings</source>
        <translation>Output settings</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Quality:</translation>
    </message>
    <message>
        <source>Advanced settings</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Compression:</source>
        <translation>Compression:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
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
        <translation>Depth:</translation>
    </message>
    <message>
        <source>8 bits</source>
        <translation>8 bits</translation>
    </message>
    <message>
        <source>16 bits</source>
        <translation>16 bits</translation>
    </message>
    <message>
        <source>Naming:</source>
        <translation>Naming:</translation>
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
        <translation>Save to:</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Compression</source>
        <translation>Compression</translation>
    </message>
    <message>
        <source>Dimentions</source>
        <translation>Dimentions</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>PX</source>
        <translation>PX</translation>
    </message>
    <message>
        <source>File name</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Custom text</source>
        <translation>Custom text</translation>
    </message>
    <message>
        <source>Counter</source>
        <translation>Counter</translation>
    </message>
    <message>
        <source>Timestamp</source>
        <translation>Timestamp</translation>
    </message>
    <message>
        <source>Leave as it is</source>
        <translation>Leave as it is</translation>
    </message>
    <message>
        <source>Upper case</source>
        <translation>Upper case</translation>
    </message>
    <message>
        <source>Lower case</source>
        <translation>Lower case</translation>
    </message>
    <message>
        <source>Start with:</source>
        <translation>Start with:</translation>
    </message>
    <message>
        <source>DDMMYYYY</source>
        <translation>DDMMYYYY</translation>
    </message>
    <message>
        <source>MMDDYYYY</source>
        <translation>MMDDYYYY</translation>
    </message>
    <message>
        <source>DD MM YYYY</source>
        <translation>DD MM YYYY</translation>
    </message>
    <message>
        <source>MM DD YYYY</source>
        <translation>MM DD YYYY</translation>
    </message>
    <message>
        <source>Example: FileName</source>
        <translation>Example: FileName</translation>
    </message>
    <message>
        <source>Resize:</source>
        <translation>Resize:</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Prefix</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>Base</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Suffix</translation>
    </message>
    <message>
        <source>Letters</source>
        <translation>Letters</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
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
    <message>
        <source>%1 of %2 photos exported</source>
        <translation>%1 of %2 photos exported</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>No program could open the save folder:</source>
        <translation>No program could open the save folder:</translation>
    </message>
    <message>
        <source>The save folder no longer exists:</source>
        <translation>The save folder no longer exists:</translation>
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
    <message>
        <source>Update:failed to find product record.</source>
        <translation>Update:failed to find product record.</translation>
    </message>
    <message>
        <source>Updateable</source>
        <translation>Updateable</translation>
    </message>
    <message>
        <source>Update:you are using the newest version.</source>
        <translation>Update:you are using the newest version.</translation>
    </message>
    <message>
        <source>Update:xml data error.</source>
        <translation>Update:xml data error.</translation>
    </message>
    <message>
        <source>Time out in requesting background data. (-100)</source>
        <translation>Time out in requesting background data. (-100)</translation>
    </message>
    <message>
        <source>Internal data error.</source>
        <translation>Internal data error.</translation>
    </message>
    <message>
        <source>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</source>
        <translation>Program can&apos;t connect to the Internet. You could modify the Proxy settings in &quot;Settings - Connection&quot;.</translation>
    </message>
    <message>
        <source>Other errors. Please contact our Customer Service Center.</source>
        <translation>Other errors. Please contact our Customer Service Center.</translation>
    </message>
    <message numerus="yes">
        <source>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</source>
        <translation>
            <numerusform>Norvale Lumaris does not support photos smaller than 800*600px, there is %n photo that does not match</numerusform>
            <numerusform>Norvale Lumaris does not support photos smaller than 800*600px, there are %n photos that do not match</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>There are %n repeated pictures</source>
        <translation>
            <numerusform>There is %n repeated picture</numerusform>
            <numerusform>There are %n repeated pictures</numerusform>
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
        <translation>Information</translation>
    </message>
    <message>
        <source>Bug report sending. Please send another later.</source>
        <translation>Bug report sending. Please send another later.</translation>
    </message>
    <message>
        <source>Please describe the problem clearly before submitting.</source>
        <translation>Please describe the problem clearly before submitting.</translation>
    </message>
    <message>
        <source>Unknown error. Try again please.</source>
        <translation>Unknown error. Try again please.</translation>
    </message>
    <message>
        <source>Bug report sent successfully.</source>
        <translation>Bug report sent successfully.</translation>
    </message>
    <message>
        <source>Bug report</source>
        <translation>Bug report</translation>
    </message>
    <message>
        <source>Failed. Bug report sending failed. Pplease try again.</source>
        <translation>Failed. Bug report sending failed. Pplease try again.</translation>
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
    <name>UpdateView</name>
    <message>
        <source>Software update</source>
        <translation>Software update</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>You are using the latest version.</source>
        <translation>You are using the latest version.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Update check failed. Please try again later.</source>
        <translation>Update check failed. Please try again later.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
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
