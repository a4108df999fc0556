#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Values by a short name written in the code: a table, a column, a field. A bill line being
// scanned looks its columns up a few hundred times, so the table hashes the name with a
// plain FNV-1a over its characters and probes an open table, where QHash's string hash is
// built to stand up to hostile keys and costs several times more on a four-letter name.
// Only names the program itself spells go in here; never text from outside.
template <class T> class NameTable
{
public:
    // The value under `name`, or null.
    const T *find(QStringView name) const
    {
        if (m_used == 0)
            return nullptr;
        const qsizetype mask = m_slots.size() - 1;
        for (qsizetype i = qsizetype(hashOf(name)) & mask;; i = (i + 1) & mask) {
            const Slot &s = m_slots.at(i);
            if (!s.used)
                return nullptr;
            if (s.name == name)
                return &s.value;
        }
    }

    // Sets the value under `name` (a later insert replaces an earlier one).
    void insert(const QString &name, const T &value)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            rehash(qMax<qsizetype>(16, m_slots.size() * 2));
        place(name, value);
    }

    void clear()
    {
        m_slots.clear();
        m_used = 0;
    }

    qsizetype size() const { return m_used; }

private:
    struct Slot
    {
        QString name;
        T value {};
        bool used = false;
    };

    static size_t hashOf(QStringView name) noexcept
    {
        size_t h = size_t(14695981039346656037ULL);
        for (const QChar c : name) {
            h ^= c.unicode();
            h *= size_t(1099511628211ULL);
        }
        return h ^ (h >> 29);
    }

    void place(const QString &name, const T &value)
    {
        const qsizetype mask = m_slots.size() - 1;
        for (qsizetype i = qsizetype(hashOf(name)) & mask;; i = (i + 1) & mask) {
            Slot &s = m_slots[i];
            if (!s.used) {
                s = Slot { name, value, true };
                ++m_used;
                return;
            }
            if (s.name == name) {
                s.value = value;
                return;
            }
        }
    }

    void rehash(qsizetype size)
    {
        const QList<Slot> old = std::exchange(m_slots, QList<Slot>(size));
        m_used = 0;
        for (const Slot &s : old) {
            if (s.used)
                place(s.name, s.value);
        }
    }

    QList<Slot> m_slots; // a power of two long, at most half full
    qsizetype m_used = 0;
};
