#pragma once

#include <QString>

// Path of one edition in the logo description: system, brand, language, edition.
struct EditionKey {
    QString system;
    QString brand;
    QString language;
    QString edition;
};
