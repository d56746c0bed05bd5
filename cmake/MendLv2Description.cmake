# Mends the plug-in description that JUCE's LV2 helper writes into the bundle (dsp.ttl), so that a
# generic LV2 host reads what the plug-in does. Run after juce_lv2_helper, on every link:
#
#   cmake -DBUNDLE=<bundle dir> -DPARAMETER_IDS=<plugin/ParameterIds.h> -P MendLv2Description.cmake
#
# 1. Scale points. JUCE writes the normalised value (0, 0.5, 1) as each scale point's rdf:value,
#    but a host sends patch:value in the parameter's plain range (the choice's 0 to 2), so a host
#    offering "8x" would send 1 and get 4x. Each scale point gets its plain value: the minimum plus
#    its index.
# 2. What a generic host shows: the plug-in's class (JUCE writes a bare lv2:Plugin, so hosts
#    file it under "Plugin" while the VST3 is a distortion), and the decibel unit of the Input and
#    Output trims.
# 3. Maintainer. An empty company web site or e-mail comes out as <>, which resolves to the
#    description file itself. Empty ones are dropped; an e-mail address gets its mailto: scheme;
#    a web site must be an http(s) URI.
#
# Safe to run again on a mended file. Stops the build when the file does not look as expected.

cmake_minimum_required(VERSION 3.22)

foreach(var BUNDLE PARAMETER_IDS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "MendLv2Description: ${var} is not set")
    endif()
endforeach()

set(ttl "${BUNDLE}/dsp.ttl")
if(NOT EXISTS "${ttl}")
    message(FATAL_ERROR "MendLv2Description: ${ttl} does not exist (did juce_lv2_helper run?)")
endif()

# The identifiers of the parameters measured in decibels.
set(decibel_ids "")
foreach(constant kInput kOutput)
    file(STRINGS "${PARAMETER_IDS}" id_line REGEX "${constant} = \"[^\"]+\"")
    if(NOT id_line MATCHES "${constant} = \"([^\"]+)\"")
        message(FATAL_ERROR "MendLv2Description: no ${constant} identifier in ${PARAMETER_IDS}")
    endif()
    list(APPEND decibel_ids "${CMAKE_MATCH_1}")
endforeach()

file(READ "${ttl}" original)
set(text "${original}")

function(fail why)
    message(FATAL_ERROR "MendLv2Description: ${ttl}: ${why}")
endfunction()

# CMake lists are separated by semicolons, which Turtle uses too: keep them out of the way while
# the text is cut into statements.
string(ASCII 31 semi)
if(text MATCHES "${semi}")
    fail("unexpected control character")
endif()
string(REPLACE ";" "${semi}" text "${text}")

# --- 1. Scale points ---------------------------------------------------------------------------

# Statements are separated by a blank line; cut the text into a list of them.
string(REPLACE "\n\n" ";" statements "${text}")
set(mended_statements "")
set(parameters_with_points 0)

foreach(statement IN LISTS statements)
    if(statement MATCHES "lv2:scalePoint" AND statement MATCHES "^plug:([^\n]+)\n\ta lv2:Parameter ")
        set(id "${CMAKE_MATCH_1}")
        if(NOT statement MATCHES "\tlv2:minimum (-?[0-9]+)[ \t]")
            fail("parameter ${id} has scale points but no integer lv2:minimum")
        endif()
        set(minimum "${CMAKE_MATCH_1}")
        if(NOT statement MATCHES "\tlv2:maximum (-?[0-9]+)[ \t]")
            fail("parameter ${id} has scale points but no integer lv2:maximum")
        endif()
        set(maximum "${CMAKE_MATCH_1}")

        # Rewrite the rdf:value of each point, in the order written (JUCE writes them by index).
        set(rest "${statement}")
        set(done "")
        set(index 0)
        while(rest MATCHES "rdf:value ([^ \n${semi}]+)")
            string(FIND "${rest}" "rdf:value " at)
            string(LENGTH "rdf:value ${CMAKE_MATCH_1}" matched)
            math(EXPR after "${at} + ${matched}")
            math(EXPR value "${minimum} + ${index}")
            string(SUBSTRING "${rest}" 0 ${at} head)
            string(SUBSTRING "${rest}" ${after} -1 rest)
            string(APPEND done "${head}rdf:value ${value}")
            math(EXPR index "${index} + 1")
        endwhile()
        string(APPEND done "${rest}")

        math(EXPR expected "${maximum} - ${minimum} + 1")
        if(NOT index EQUAL expected)
            fail("parameter ${id} ranges from ${minimum} to ${maximum} but has ${index} scale points")
        endif()

        set(statement "${done}")
        math(EXPR parameters_with_points "${parameters_with_points} + 1")
    endif()
    list(APPEND mended_statements "${statement}")
endforeach()

if(parameters_with_points EQUAL 0)
    fail("no parameter with scale points (the oversampling choice should have three)")
endif()

string(REPLACE ";" "\n\n" text "${mended_statements}")

# --- 2. Class and units ------------------------------------------------------------------------

if(NOT text MATCHES "\ta lv2:Plugin( , lv2:DistortionPlugin)? ${semi}\n")
    fail("no \"a lv2:Plugin\" line in the plug-in's statement")
endif()
string(REPLACE "\ta lv2:Plugin ${semi}\n" "\ta lv2:Plugin , lv2:DistortionPlugin ${semi}\n" text "${text}")

foreach(id IN LISTS decibel_ids)
    set(head "plug:${id}\n\ta lv2:Parameter ${semi}\n")
    string(FIND "${text}" "${head}" at)
    if(at EQUAL -1)
        fail("no parameter statement for plug:${id}")
    endif()
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(FIND "${rest}" " .\n" statement_end)
    string(SUBSTRING "${rest}" 0 ${statement_end} statement)
    if(NOT statement MATCHES "units:unit")
        set(range "\trdfs:range atom:Float ${semi}\n")
        string(FIND "${statement}" "${range}" range_at)
        if(range_at EQUAL -1)
            fail("parameter plug:${id} has no rdfs:range line")
        endif()
        string(REPLACE "${range}" "${range}\tunits:unit units:db ${semi}\n" mended "${statement}")
        string(REPLACE "${statement}" "${mended}" text "${text}")
    endif()
endforeach()

# --- 3. Maintainer's web site and e-mail -------------------------------------------------------

string(REPLACE "\t\tfoaf:homepage <> ${semi}\n" "" text "${text}")
string(REPLACE "\t\tfoaf:mbox <> ${semi}\n" "" text "${text}")
string(REGEX REPLACE "(\t\tfoaf:mbox <)([^:>]+@[^>]+>)" "\\1mailto:\\2" text "${text}")

string(REGEX MATCHALL "foaf:homepage <[^>]*>" homepages "${text}")
foreach(homepage IN LISTS homepages)
    if(NOT homepage MATCHES "^foaf:homepage <https?://[^>]+>$")
        fail("${homepage} is not an http(s) URI (set COMPANY_WEBSITE in juce_add_plugin)")
    endif()
endforeach()
string(REGEX MATCHALL "foaf:mbox <[^>]*>" mailboxes "${text}")
foreach(mailbox IN LISTS mailboxes)
    if(NOT mailbox MATCHES "^foaf:mbox <mailto:[^>]+@[^>]+>$")
        fail("${mailbox} is not a mailto: URI")
    endif()
endforeach()

# -----------------------------------------------------------------------------------------------

string(REPLACE "${semi}" ";" text "${text}")

if(NOT text STREQUAL original)
    file(WRITE "${ttl}.mending" "${text}")
    file(RENAME "${ttl}.mending" "${ttl}")
endif()
