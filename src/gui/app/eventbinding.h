#pragma once

#include "gui/app/form1.h"

#include <QObject>

// Connects one signal of a component to its handler in Form1. A table of
// these binds a component's events: each row names its signal and handler as
// pointers to members, so a misspelled name or a handler whose parameters do
// not take the signal's fails to compile.
template <class Component> using EventBinding = void (*)(const Component* component, Form1* form);

// The handler is reached through Form1::whenIdle, so that an event arriving
// while another handler runs waits for it.
template <auto Signal, auto Handler, class Component> void bindEvent(const Component* component, Form1* form)
{
    QObject::connect(component, Signal, form, form->whenIdle(Handler));
}
