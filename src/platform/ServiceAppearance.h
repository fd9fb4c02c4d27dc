#pragma once

#include <functional>

// Part of a control that depends on a desktop service which may come onto the bus after
// the app starts (a shell started later at login, or again after a crash): whoever shows
// the control hears of it then, so that one left out may be checked again.
class ServiceAppearance
{
public:
    // Called each time the service comes onto the bus.
    void setServiceAppearedHandler(std::function<void()> handler) { m_serviceAppeared = std::move(handler); }

protected:
    void serviceAppeared() const
    {
        if (m_serviceAppeared)
            m_serviceAppeared();
    }

private:
    std::function<void()> m_serviceAppeared;
};
