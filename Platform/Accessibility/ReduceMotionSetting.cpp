#include "Accessibility/ReduceMotionSetting.hpp"

#include <QTimer>

// GLib's headers name struct fields "signals", which Qt's headers define as a
// keyword; nothing below uses Qt's keywords.
#undef signals
#include <gio/gio.h>

namespace lirva {
namespace {

constexpr auto schemaID = "org.gnome.desktop.interface";
constexpr auto animationsKey = "enable-animations";

}  // namespace

ReduceMotionSetting::ReduceMotionSetting(QObject* parent)
    : ReduceMotionObserving(parent)
{
    QTimer::singleShot(0, this, &ReduceMotionSetting::connectToDesktop);
}

ReduceMotionSetting::~ReduceMotionSetting()
{
    if (m_settings) {
        g_signal_handler_disconnect(m_settings, m_handler);
        g_object_unref(m_settings);
    }
}

void ReduceMotionSetting::connectToDesktop()
{
    // Asking for a schema that is not installed would abort the process:
    // look it up first, and its key too.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) {
        return;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaID, TRUE);
    if (!schema) {
        return;
    }
    if (g_settings_schema_has_key(schema, animationsKey)) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        m_settings = settings;
        const QByteArray signal = QByteArray("changed::") + animationsKey;
        m_handler = g_signal_connect(settings, signal.constData(), G_CALLBACK(&ReduceMotionSetting::keyChanged), this);
        read();
    }
    g_settings_schema_unref(schema);
}

void ReduceMotionSetting::keyChanged(void*, const char*, void* self)
{
    static_cast<ReduceMotionSetting*>(self)->read();
}

void ReduceMotionSetting::read()
{
    const bool reduces = !g_settings_get_boolean(static_cast<GSettings*>(m_settings), animationsKey);
    if (reduces != m_reduces) {
        m_reduces = reduces;
        emit reduceMotionChanged();
    }
}

}  // namespace lirva
