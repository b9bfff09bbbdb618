// TwoWayMap: ids to widgets and widgets back to ids, kept in step. The
// widgets are not owned (their containers own them).
#pragma once

#include <map>

template <class K, class V>
class TwoWayMap {
public:
    std::map<K, V> forward;
    std::map<V, K> reverse;

    // Writes both directions (replacing an older pairing of key or value).
    void insert(const K& key, const V& value)
    {
        eraseByKey(key);
        eraseByValue(value);
        forward[key] = value;
        reverse[value] = key;
    }

    bool findKey(const V& value, K& key) const
    {
        auto it = reverse.find(value);
        if (it == reverse.end()) return false;
        key = it->second;
        return true;
    }

    // On success value is set and key is completed from the stored key (for
    // record keys that compare on part of their fields).
    bool findValue(K& key, V& value) const
    {
        auto it = forward.find(key);
        if (it == forward.end()) return false;
        key = it->first;
        value = it->second;
        return true;
    }
    bool findValue(const K& key, V& value) const
    {
        auto it = forward.find(key);
        if (it == forward.end()) return false;
        value = it->second;
        return true;
    }

    void eraseByKey(const K& key)
    {
        auto it = forward.find(key);
        if (it == forward.end()) return;
        reverse.erase(it->second);
        forward.erase(it);
    }

    void eraseByValue(const V& value)
    {
        auto it = reverse.find(value);
        if (it == reverse.end()) return;
        forward.erase(it->second);
        reverse.erase(it);
    }

    void clear()
    {
        forward.clear();
        reverse.clear();
    }

    std::size_t size() const { return forward.size(); }
};
