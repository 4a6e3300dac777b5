# The device knowledge of the stand-ins: Stratix V device names, their resources and package
# ball grids. Figures follow the family's published resource classes; where the host's device
# catalogue holds a figure (configuration memory, PLLs, DSP multipliers, user I/O) it agrees.

namespace eval ::qs::dev {
    # Member: ALMs, M20K blocks, DSP blocks, fractional PLLs, configuration bits.
    variable members {
        A3 {128300  957  256 20 213798720}
        A4 {158500 1900  256 24 213798720}
        A5 {185000 2304  256 28 269978848}
        A7 {234720 2560  256 28 269978848}
        A9 {317000 2640  352 28 342742816}
        AB {359200 2640  352 28 342742816}
        B5 {185000 2100  399 24 270528480}
        B6 {225400 2660  399 24 270528480}
        B9 {317000 2640  352 32 342742816}
        BB {359200 2640  352 32 342742816}
        D3 { 89000  688  600 20 137598720}
        D4 {135840  957 1044 20 213798720}
        D5 {172600 2014 1590 24 213798720}
        D6 {220000 2320 1775 28 296441728}
        D8 {262400 2567 1963 28 296441728}
        C5 {160400 2304  256 28 269978848}
        C7 {234720 2560  256 28 269978848}
        E9 {317000 2640  352 28 342742816}
        EB {359200 2640  352 28 342742816}
    }
    # Package: user I/O pins, ball grid (rows and columns).
    variable packages {
        H29 {360 28}
        F35 {552 34}
        H35 {432 34}
        F40 {696 39}
        H40 {696 39}
        F43 {600 42}
        H43 {600 42}
        F45 {840 44}
    }
    # JTAG IDCODE part numbers by the name up to its variant letter, as in the host's
    # catalogue; the IDCODE is the part number in bits 27..12 with the maker's code 0x0DD.
    variable idcode_parts {
        5SEE9 0x2995 5SEEB 0x2985 5SGSED6K 0x2914 5SGSED6N 0x2914 5SGSED8K 0x2904
        5SGSED8N 0x2904 5SGSMD3E 0x2911 5SGSMD3H 0x2911 5SGSMD4E 0x2901 5SGSMD4H 0x2901
        5SGSMD4K 0x2917 5SGSMD5H 0x2907 5SGSMD5K 0x2907 5SGSMD6K 0x2914 5SGSMD6N 0x2914
        5SGSMD8K 0x2904 5SGSMD8N 0x2904 5SGTMC5K 0x2923 5SGTMC7K 0x2943 5SGXEA3H 0x2921
        5SGXEA3K 0x2947 5SGXEA4H 0x2927 5SGXEA4K 0x2927 5SGXEA5H 0x2913 5SGXEA5K 0x2913
        5SGXEA5N 0x2913 5SGXEA7H 0x2903 5SGXEA7K 0x2903 5SGXEA7N 0x2903 5SGXEA9K 0x2945
        5SGXEA9N 0x2945 5SGXEABK 0x2925 5SGXEABN 0x2925 5SGXEB5R 0x2912 5SGXEB6R 0x2902
        5SGXEB9R 0x2915 5SGXEBBR 0x2905 5SGXMA3E 0x2921 5SGXMA3H 0x2921 5SGXMA3K 0x2947
        5SGXMA4H 0x2927 5SGXMA4K 0x2927 5SGXMA5H 0x2913 5SGXMA5K 0x2913 5SGXMA5N 0x2913
        5SGXMA7H 0x2903 5SGXMA7K 0x2903 5SGXMA7N 0x2903 5SGXMA9K 0x2945 5SGXMA9N 0x2945
        5SGXMABK 0x2925 5SGXMABN 0x2925 5SGXMB5R 0x2912 5SGXMB6R 0x2902 5SGXMB9R 0x2915
        5SGXMBBR 0x2905
    }
    # Ball rows skip the letters that read like digits or each other.
    variable row_letters {A B C D E F G H J K L M N P R T U V W Y}
    # The I/O pins of every pin set come from the plug-in's pin-table generator, so that the
    # fitter and the plug-in's pin data agree; read once per run, for the pin set asked.
    variable pin_file [file join [file dirname [file normalize [info script]]] stratixv_pins.txt]
    variable io_pins_of {}
}

# Splits a device name such as 5SGXEA7N2F45C2 (a trailing N or other ordering suffix may stay)
# into a dict: name, member, package, temperature, speed, the JTAG IDCODE (empty for a name
# outside the catalogue) and the member's and package's figures. Answers an empty dict for a
# name that is not a Stratix V device.
proc ::qs::dev::parse {name} {
    variable members
    variable packages
    variable idcode_parts
    set upper [string toupper [string trim $name]]
    if {![regexp {^5S(G[XST][EMB]|E[EM]?)([A-E][0-9B])(?:([A-Z])([0-9]))?([FH][0-9]{2})([CIM])([1-4])(?:L|ES|LES)?N?$} \
            $upper -> line member variant channel_speed package temperature speed]} {
        return {}
    }
    set idcode {}
    if {[dict exists $idcode_parts 5S$line$member$variant]} {
        set idcode [expr {([dict get $idcode_parts 5S$line$member$variant] << 12) | 0x0DD}]
    }
    if {![dict exists $members $member] || ![dict exists $packages $package]} { return {} }
    lassign [dict get $members $member] alms m20k dsp plls config_bits
    lassign [dict get $packages $package] io grid
    return [dict create name $upper member $member package $package temperature $temperature \
        pinset 5S$line$member$variant$channel_speed$package \
        speed $speed idcode $idcode alms $alms registers [expr {4 * $alms}] m20k $m20k \
        memory_bits [expr {$m20k * 20480}] dsp $dsp plls $plls config_bits $config_bits \
        io $io grid $grid]
}

# The name of ball row `index` (0 is row A).
proc ::qs::dev::row_name {index} {
    variable row_letters
    if {$index < 20} { return [lindex $row_letters $index] }
    return "[lindex $row_letters [expr {$index / 20 - 1}]][lindex $row_letters [expr {$index % 20}]]"
}

proc ::qs::dev::row_index {name} {
    variable row_letters
    set name [string toupper $name]
    if {[string length $name] == 1} { return [lsearch -exact $row_letters $name] }
    if {[string length $name] != 2} { return -1 }
    set hi [lsearch -exact $row_letters [string index $name 0]]
    set lo [lsearch -exact $row_letters [string index $name 1]]
    if {$hi < 0 || $lo < 0} { return -1 }
    return [expr {($hi + 1) * 20 + $lo}]
}

# A location such as PIN_AW35 or AW35 as {row column} inside the package's grid, or empty.
proc ::qs::dev::ball {device location} {
    if {![regexp -nocase {^(?:PIN_)?([A-Z]{1,2})([0-9]{1,2})$} $location -> row column]} { return {} }
    set r [row_index $row]
    set grid [dict get $device grid]
    scan $column %d c
    if {$r < 0 || $r >= $grid || $c < 1 || $c > $grid} { return {} }
    return [list $r $c]
}

proc ::qs::dev::ball_name {device row column} {
    return "PIN_[row_name $row]$column"
}

# Speed grade 1 is the fastest; each grade adds about a seventh to every delay.
proc ::qs::dev::delay_factor {device} {
    return [expr {1.0 + 0.14 * ([dict get $device speed] - 2)}]
}

# The family's core voltage, as the timing models name their corners.
proc ::qs::dev::core_millivolts {device} {
    return [expr {[regexp {[CIM][1-4]L} [dict get $device name]] ? 850 : 900}]
}

# The I/O pins of the device's pin set in the plug-in's pin data: a dict from ball name to
# {bank function}, function io or clk (a clock input). Fails when the installation lacks the
# pin data or the pin set is not in it.
proc ::qs::dev::io_pins {device} {
    variable pin_file
    variable io_pins_of
    set pinset [dict get $device pinset]
    if {[dict exists $io_pins_of $pinset]} { return [dict get $io_pins_of $pinset] }
    if {[catch {::qs::read_file $pin_file} text]} {
        ::qs::fail "The installation lacks its Stratix V pin data ($pin_file): install the tools again" 119015
    }
    set table ""
    set current ""
    set pins {}
    foreach line [split $text \n] {
        set words [regexp -all -inline {\S+} $line]
        switch -- [lindex $words 0] {
            set {
                if {[lindex $words 1] eq $pinset} { set table [lindex $words 2] }
            }
            table { set current [lindex $words 1] }
            pin {
                if {$table ne "" && $current eq $table && [llength $words] == 4} {
                    dict set pins [lindex $words 1] [lrange $words 2 3]
                }
            }
        }
    }
    if {$table eq ""} {
        ::qs::fail "Device [dict get $device name]: its pin set $pinset is not in the installation's pin data" 119016
    }
    dict set io_pins_of $pinset $pins
    return $pins
}
