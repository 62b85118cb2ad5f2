// Small text and folder helpers shared by the windows. They raise nothing:
// they report through their result.
#pragma once

#include <QString>

namespace corvalis {

// Trims blanks and control characters at both ends, turns every double quote
// into a blank and shrinks inner runs of blanks to one.
QString CleanText(const QString& text);

// Replaces every occurrence of `oldText` by `newText` (an empty `oldText`
// leaves the text unchanged).
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);

bool IsValidEmail(const QString& text);
// Ten digits (other characters ignored) starting with 07, 03, 02 or 01.
bool IsValidPhone(const QString& text);

// Romanian letters with diacritics (comma-below and cedilla forms) become plain letters.
QString StripDiacritics(const QString& text);

// A fresh, empty scratch folder "<work>/Temp/<prefix>n" for n = 0..49; an
// empty text when none can be made.
QString MakeWorkSubfolder(const QString& workFolder, const QString& prefix);

// A free file name "<work>/Temp/<prefix>n<extension>" for n = 0..999; an existing
// candidate that can be deleted is deleted and taken. Empty text when none is free.
QString FreeTempFileName(const QString& workFolder, const QString& prefix,
                         const QString& extension);

// Deletes `folder` and everything in it without asking. Symbolic links are
// removed as links, never followed, `folder` itself included (a link planted
// under its name goes, what it points at stays). False when there is no
// folder or link there, or some part of it could not be deleted.
bool DeleteFolderTree(const QString& folder);

// The entry `name` inside `folder`, found without regard to case when one
// exists (files written on other systems may differ in case), else folder/name.
QString PathIn(const QString& folder, const QString& name);

// The scratch folder of `workFolder` ("Temp"; "TEMP" and "Temp" are one folder).
QString WorkTempFolder(const QString& workFolder);

// SQL LIKE as the table engine evaluates it: "%" any run, "_" one character,
// trailing blanks of `text` ignored. Iterative with one backtrack point, so it
// stays linear in practice and never recurses.
bool MatchesLike(QStringView text, QStringView pattern);

} // namespace corvalis
