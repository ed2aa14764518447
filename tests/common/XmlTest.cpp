// The stream reader's path search and the document helper's load, repair and save.
#include "common/XmlDocument.h"
#include "common/XmlReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ReaderCase
{
    const char* what;
    const char* xml;
    const char* path;
    const char* name;
    const char* expected;
};

const ReaderCase kReaderCases[] = {
    {"case of names ignored", "<config><options><language>de</language></options></config>", "Options", "Language", "de"},
    {"Options below another element", "<config><a><Options><Language>fr</Language></Options></a></config>", "Options",
     "Language", "fr"},
    {"key outside Options", "<config><Language>x</Language><Options><Other>1</Other></Options></config>", "Options",
     "Language", ""},
    {"key nested below Options", "<config><Options><g><Language>jp</Language></g></Options></config>", "Options",
     "Language", "jp"},
    {"text up to a child element", "<config><Options><Language>ab<b>c</b>d</Language></Options></config>", "Options",
     "Language", "ab"},
    {"empty element", "<config><Options><Language/></Options></config>", "Options", "Language", ""},
    {"missing element", "<config><Options/></config>", "Options", "Language", ""},
    {"later A holds the B", "<r><A><x>no</x></A><A><B><K>found</K></B></A></r>", "A/B", "K", "found"},
    {"only the first A is searched for the key", "<r><A><x>no</x></A><A><B>found</B></A></r>", "A", "B", ""},
    {"two-level path", "<r><A><C>1</C></A><A><B><K>v</K></B></A></r>", "A/B", "K", "v"},
    {"empty parts of the path dropped", "<r><A><B>w</B></A></r>", "/A//", "B", "w"},
    {"empty path", "<r><A><B>w</B></A></r>", "", "B", ""},
    {"before damage", "<config><Options><Quality>70</Quality><Depth>8 bits</Dep", "Options", "Quality", "70"},
    {"after damage", "<config><Options><Quality>70</Qua><Depth>8 bits</Depth>", "Options", "Depth", ""},
};

void PrintTo(const ReaderCase& c, std::ostream* os)
{
    *os << c.what;
}

class XmlReaderCases : public ::testing::TestWithParam<ReaderCase>
{
};

TEST_P(XmlReaderCases, FindsTheElementText)
{
    const ReaderCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("config.xml");
    writeFile(file, c.xml);
    CXmlReader reader;
    EXPECT_EQ(reader.readElementValue(file, c.path, c.name), QString::fromUtf8(c.expected)) << c.what;
    // One reader serves several calls in a row.
    EXPECT_EQ(reader.readElementValue(file, c.path, c.name), QString::fromUtf8(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, XmlReaderCases, ::testing::ValuesIn(kReaderCases));

TEST(XmlReader, MissingFileGivesEmptyText)
{
    CXmlReader reader;
    EXPECT_EQ(reader.readElementValue("/nonexistent/config.xml", "Options", "Language"), QString());
}

// The items are named like the first element inside the one the path leads to; their values
// come in file order, repeated ones too, without the empty ones and those the filter leaves out.
TEST(XmlReader, ValueListsOfTheFirstChildsKind)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("list.xml");
    struct Case { const char* what; const char* xml; const char* path; const char* filter; QStringList expected; };
    const Case cases[] = {
        {"items of the first child's name", "<r><Q><Job Name=\"a\"/><Task Name=\"t\"/><Job Name=\"\"/><Job/>"
                                            "<x><Job Name=\"deep\"/></x><Job Name=\"a\"/></Q><Job Name=\"after\"/></r>",
         "q", "", {"a", "deep", "a"}},
        {"filter without case", "<r><Q><T Name=\"Video one\"/><T Name=\"audio\"/><T Name=\"VIDEO two\"/></Q></r>", "Q",
         "video", {"Video one", "VIDEO two"}},
        {"the item's name in exact case", "<r><Q><T Name=\"a\"/><t Name=\"b\"/></Q></r>", "Q", "", {"a"}},
        {"an empty element", "<r><Q/><T Name=\"a\"/></r>", "Q", "", {}},
        {"no such path", "<r><T Name=\"a\"/></r>", "Q", "", {}},
        {"up to the damage", "<r><Q><T Name=\"a\"/><T Name=\"b\"></Q>", "Q", "", {"a", "b"}},
        {"an empty path", "<r><Q><T Name=\"a\"/></Q></r>", "/", "", {}},
    };
    CXmlReader reader;
    for (const Case& c : cases) {
        writeFile(file, c.xml);
        EXPECT_EQ(reader.readValueList(file, c.path, "Name", c.filter), c.expected) << c.what;
    }
    EXPECT_TRUE(reader.readValueList(dir.filePath("missing.xml"), "Q", "Name").isEmpty());
}

// Reading on from where the path led: to the next element whose attribute has the value
// (without case), never past the end element that bounds the search.
TEST(XmlReader, ElementWithAnAttributeInsideItsBounds)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("queue.xml"));
    writeFile(file.fileName(), "<r><Queue><Task Name=\"A\"><Sub Name=\"inner\"/></Task><Task Name=\"b\"/></Queue>"
                               "<Task Name=\"outside\"/></r>");
    struct Case { const char* value; const char* end; bool found; const char* element; };
    const Case cases[] = {{"a", "Queue", true, "Task"}, {"INNER", "Queue", true, "Sub"},
                          {"outside", "Queue", false, ""}, {"", "Queue", false, ""}, {"b", "", false, ""}};
    CXmlReader reader;
    for (const Case& c : cases) {
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
        ASSERT_TRUE(reader.setElementPath("/Queue/"));
        reader.setDevice(&file);
        ASSERT_TRUE(reader.descendPath(QString()));
        EXPECT_EQ(reader.findElementWithAttribute(c.end, c.value, "Name"), c.found) << c.value;
        if (c.found) {
            EXPECT_EQ(reader.stream().name().toString(), QString::fromLatin1(c.element)) << c.value;
        }
        reader.setDevice(nullptr);
        file.close();
    }
    EXPECT_FALSE(reader.setElementPath("//"));
}

class XmlDocumentTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath("config.xml"); }
    QStringList asideFiles() const
    {
        return QDir(dir.path()).entryList({"config.xml.damaged-*"}, QDir::Files);
    }
};

TEST_F(XmlDocumentTest, MissingFileAndFolderAreCreated)
{
    const QString path = dir.filePath("a/b/config.xml");
    {
        CXmlDocument doc(path);
        EXPECT_TRUE(doc.isValid());
    }
    EXPECT_EQ(readAll(path), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config/>\n"));
    EXPECT_EQ(CXmlDocument::rootTagFor("/x/my.settings.xml"), "my.settings");
}

TEST_F(XmlDocumentTest, SetElementTextCreatesOnceAndSavesIndented)
{
    {
        CXmlDocument doc(file());
        EXPECT_FALSE(doc.setElementText("Options", "Quality", "70").isNull());
    }
    {
        CXmlDocument doc(file());
        doc.setElementText("Options", "Quality", "100");
        doc.setElementText("Options", "Format", "PNG");
    }
    EXPECT_EQ(readAll(file()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                          "<config>\n"
                                          "    <Options>\n"
                                          "        <Quality>100</Quality>\n"
                                          "        <Format>PNG</Format>\n"
                                          "    </Options>\n"
                                          "</config>\n"));
    // No temporary file of the atomic save is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.xml"});
}

TEST_F(XmlDocumentTest, EmptyTextAndTextOnEmptyElement)
{
    writeFile(file(), "<config><Options><Quality>70</Quality><Depth/></Options></config>");
    {
        CXmlDocument doc(file());
        doc.setElementText("Options", "Quality", "");
        doc.setElementText("Options", "Depth", "16 bits");
    }
    CXmlReader reader;
    EXPECT_EQ(reader.readElementValue(file(), "Options", "Quality"), QString());
    EXPECT_EQ(reader.readElementValue(file(), "Options", "Depth"), "16 bits");
}

TEST_F(XmlDocumentTest, RootTagComparedWithoutCase)
{
    writeFile(file(), "<CONFIG><Options><Format>TIFF</Format></Options></CONFIG>");
    {
        CXmlDocument doc(file());
        EXPECT_TRUE(doc.isValid());
    }
    EXPECT_TRUE(asideFiles().isEmpty());
    EXPECT_TRUE(readAll(file()).contains("<Format>TIFF</Format>"));
}

TEST_F(XmlDocumentTest, DamagedOrForeignFileIsKeptAsideAndReplaced)
{
    const QByteArray cases[] = {"<config><Options><Format>PNG</For", "<settings><Options/></settings>",
                                QByteArray("\xff\xfe garbage", 10)};
    for (const QByteArray& bad : cases) {
        for (const QString& f : asideFiles())
            QFile::remove(dir.filePath(f));
        writeFile(file(), bad);
        {
            CXmlDocument doc(file());
            EXPECT_TRUE(doc.isValid());
            doc.setElementText("Options", "Format", "JPEG");
        }
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1) << bad.constData();
        EXPECT_EQ(readAll(dir.filePath(aside.first())), bad) << "the damaged content is kept";
        EXPECT_EQ(readAll(file()), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n    <Options>\n"
                                              "        <Format>JPEG</Format>\n    </Options>\n</config>\n"));
    }
}

namespace {

/** Runs `body` in a child process bound by file permissions (as root it becomes the
 *  unprivileged "nobody" first); the child's exit code, or -1 when it did not end in time. */
int inUnprivilegedChild(const std::function<int()>& body, int limitMs = 60000)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    if (pid < 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > limitMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QThread::msleep(5);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// A file the program may not read is no damaged one: it stays where it is, untouched, and
// the document stays invalid so nothing is written over it.
TEST_F(XmlDocumentTest, AnUnreadableFileIsLeftWhereItIs)
{
    const QByteArray content = "<config><Options><Format>PNG</Format></Options></config>";
    writeFile(file(), content);
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));   // others may rename in it
    ASSERT_TRUE(QFile::setPermissions(file(), QFileDevice::Permissions()));             // 0000
    const QString path = file();
    const int code = inUnprivilegedChild([path] {
        int failed = 0;
        if (!CXmlDocument::isUnreadable(path))
            failed |= 1;
        if (!CXmlDocument::keepAsideIfDamaged(path, "config").isEmpty())
            failed |= 2;
        {
            CXmlDocument doc(path);
            if (doc.isValid())
                failed |= 4;
            doc.setElementText("Options", "Format", "JPEG");
        }
        return failed;
    });
    EXPECT_EQ(code, 0) << "1: not seen as unreadable, 2: kept aside, 4: loaded";
    EXPECT_TRUE(asideFiles().isEmpty());
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(file()), content);
    EXPECT_FALSE(CXmlDocument::isUnreadable(file()));
    EXPECT_FALSE(CXmlDocument::isUnreadable(dir.filePath("missing.xml")));
}

TEST_F(XmlDocumentTest, KeepAsideLeavesSoundFilesAlone)
{
    EXPECT_EQ(CXmlDocument::keepAsideIfDamaged(file(), "config"), QString()) << "missing file";
    writeFile(file(), "<config/>");
    EXPECT_EQ(CXmlDocument::keepAsideIfDamaged(file(), "config"), QString());
    writeFile(file(), "<config>");
    const QString first = CXmlDocument::keepAsideIfDamaged(file(), "config");
    writeFile(file(), "<config>");
    const QString second = CXmlDocument::keepAsideIfDamaged(file(), "config");
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(first, second) << "a second damage in the same second does not overwrite the first";
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(XmlDocumentTest, DeclarationWrittenOnceAndCommentsKept)
{
    for (const QByteArray& start : {QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note -->\n<config/>"),
                                    QByteArray("<!-- note -->\n<config/>")}) {
        writeFile(file(), start);
        { CXmlDocument doc(file()); }
        const QByteArray saved = readAll(file());
        EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << saved.constData();
        EXPECT_EQ(saved.count("<?xml"), 1);
        EXPECT_TRUE(saved.contains("<!-- note -->"));
    }
}

TEST_F(XmlDocumentTest, AttributeOperations)
{
    writeFile(file(), "<config><Items><Item id=\"A\"><Sub/></Item><Item id=\"b\"/></Items></config>");
    CXmlDocument doc(file());
    ASSERT_TRUE(doc.isValid());
    EXPECT_EQ(doc.findAttributedElement("Item", "id", "a").attribute("id"), "A") << "value without case";
    EXPECT_TRUE(doc.findAttributedElement("Missing", "id", "A").isNull());
    EXPECT_TRUE(doc.findByAttribute(doc.document().documentElement(), "", "A").isNull());

    EXPECT_TRUE(doc.changeAttributeValue("Item", "id", "b", "c"));
    EXPECT_FALSE(doc.findAttributedElement("Item", "id", "c").isNull());
    EXPECT_TRUE(doc.setAttributedChildText("Items", "Item", "id", "A", "Sub", "on", "1"));
    EXPECT_EQ(doc.findAttributedElement("Item", "id", "A").firstChildElement("Sub").attribute("on"), "1");

    const QDomElement made = doc.ensureAttributedElement("Items", "Item", "id", "new");
    EXPECT_EQ(doc.document().documentElement().firstChildElement("Items").firstChildElement().attribute("id"), "new")
        << "inserted as the parent's first child";
    EXPECT_EQ(doc.ensureAttributedElement("Items", "Item", "id", "NEW"), made);

    EXPECT_TRUE(doc.removeAttributedElement("Items", "id", "new"));
    EXPECT_TRUE(doc.removeAttributedElement("Items", "id", "A"));
    EXPECT_TRUE(doc.removeAttributedElement("Items", "id", "c"));
    EXPECT_TRUE(doc.document().documentElement().firstChildElement("Items").isNull()) << "empty holder removed";
    EXPECT_FALSE(doc.removeElement("Items"));

    doc.ensureElement(doc.document().documentElement(), "Group", "kind", "x");
    EXPECT_TRUE(doc.removeElement("Group"));
}

}  // namespace
