# quartus_asm, the Assembler: turns the placed design into the raw bit file that configures the
# device, in the layout the simulated host's devices read (see host/jtag/ConfigStream.h): 32
# bytes of 0xFF, the "MRBF" header (format version 3) with the device's JTAG IDCODE, so that
# only that device takes the file, the JTAG user code, the payload's and the design section's
# lengths and CRC-32s, then the design section and the payload.
#
# The design section (host/jtag/PinDesign.h) is what the device needs to drive its pins as the
# design does: a record per placed pin with its ball, and the counters the outputs follow, as
# logic.tcl read them from the design. An output driven by logic the simulated board cannot
# run is left tri-stated, with a warning.
#
# The payload is configuration frames of 64 bytes (a 4-byte frame address, 60 data bytes):
# frames of the logic the design uses and of its pins carry data derived from the design,
# the rest are empty. Compression deflates the payload. The uncompressed file has a fixed size
# per device: the device's configuration memory divided by MORVEL_QUARTUS_RBF_SCALE (256 unless
# set; 1 gives files of the real size), so that simulated downloads stay quick.

namespace eval ::qs::asm {
    variable help {quartus_asm: Assembler

Usage: quartus_asm PROJECT [--rev=REVISION] [--set=NAME=VALUE]...

Writes the raw bit file PROJECT.rbf of the placed design of quartus_fit and PROJECT.asm.rpt.
The JTAG user code comes from STRATIX_JTAG_USER_CODE (hexadecimal, default FFFFFFFF), or is
the payload's checksum with USE_CHECKSUM_AS_USERCODE ON. With
--set=ON_CHIP_BITSTREAM_DECOMPRESSION=ON the bit stream is compressed.

Options:
  --rev=REVISION        the revision to process (default: the project's first)
  --set=NAME=VALUE      a global assignment for this run only
  --help, --version

Exit status: 0 on success, 2 for a command-line error, 3 for errors.
MORVEL_REPLAY_QUARTUS_ASM=FILE writes FILE as the report instead of the tool's own;
MORVEL_QUARTUS_RBF_SCALE=N divides the size of the raw bit file (default 256, 1 = real size).}

    variable frame_bytes 64
}

proc ::qs::asm::main {argv} {
    variable help
    return [::qs::project_tool quartus_asm Assembler asm $argv {} $help ::qs::asm::run]
}

# "00C0FFEE", "0x00C0FFEE", "$C0FFEE": the code; raises an error for anything else.
proc ::qs::asm::parse_user_code {text} {
    set t [string trim $text]
    if {[string index $t 0] eq "\$"} { set t [string range $t 1 end] }
    if {[string match -nocase 0x* $t]} { set t [string range $t 2 end] }
    if {![regexp {^[0-9A-Fa-f]{1,8}$} $t]} {
        error "JTAG user code \"$text\" is not a hexadecimal number of up to 8 digits"
    }
    scan $t %x value
    return $value
}

proc ::qs::asm::scale {} {
    global env
    if {[info exists env(MORVEL_QUARTUS_RBF_SCALE)]} {
        set s $env(MORVEL_QUARTUS_RBF_SCALE)
        if {[string is integer -strict $s] && $s >= 1 && $s <= 65536} { return $s }
        ::qs::warning "MORVEL_QUARTUS_RBF_SCALE=$s is not a whole number from 1 to 65536: the default 256 is used"
    }
    return 256
}

# The configuration frames of the design; the same design always gives the same bytes.
proc ::qs::asm::payload {device fitted} {
    variable frame_bytes
    set total [expr {[dict get $device config_bits] / 8 / [scale]}]
    set frames [expr {max(64, $total / $frame_bytes)}]
    set io_frames [expr {max(8, $frames / 16)}]
    set core [expr {$frames - $io_frames}]
    set seed [dict get $fitted fingerprint]
    set alms [dict get $fitted resources placed]
    set used [expr {$alms == 0 ? 0 : min($core, max(1, ($alms + 7) / 8))}]
    set start [expr {$used == 0 ? 0 : $seed % ($core - $used + 1)}]
    set data {}
    # Pin frames: ball position, I/O standard and direction of each pin.
    foreach row [lsort -index 0 [dict get $fitted pins]] {
        lassign $row name dir ball bank std assigned r c
        set f [expr {$core + ($r * [dict get $device grid] + $c) % $io_frames}]
        set words [list [expr {($r << 24) | ($c << 16) | ([::qs::crc $std] & 0xFF00) | [dict get {in 1 out 2 inout 3} $dir]}]]
        for {set i 1} {$i < 15} {incr i} { lappend words [::qs::crc "$seed:$name:$i"] }
        dict set data $f [binary format i15 $words]
    }
    set empty [binary format x60]
    set out {}
    for {set f 0} {$f < $frames} {incr f} {
        if {$f >= $start && $f < $start + $used} {
            set words {}
            for {set i 0} {$i < 15} {incr i} { lappend words [::qs::crc "$seed:$f:$i"] }
            lappend out [binary format ii15 $f $words]
        } elseif {[dict exists $data $f]} {
            lappend out [binary format i $f][dict get $data $f]
        } else {
            lappend out [binary format i $f]$empty
        }
    }
    return [join $out ""]
}

proc ::qs::asm::raw_bit_file {idcode user_code payload design} {
    set head [binary format a4cx3iiiiii MRBF 3 $idcode $user_code [string length $payload] \
        [zlib crc32 $payload] [string length $design] [zlib crc32 $design]]
    return "[binary format c32 [lrepeat 32 255]]$head[binary format i [zlib crc32 $head]]$design$payload"
}

# The design section: a pin record per placed pin in placement order, and the counters that
# outputs follow. Answers {bytes inputs driven}.
proc ::qs::asm::design {fitted} {
    set logic [expr {[dict exists $fitted logic] ? [dict get $fitted logic] : {}}]
    set registers [expr {[dict exists $logic registers] ? [dict get $logic registers] : {}}]
    set pin_logic [expr {[dict exists $logic pins] ? [dict get $logic pins] : {}}]
    set records {}
    set record_of {}
    foreach row [dict get $fitted pins] {
        lassign $row name dir ball
        dict set record_of [string tolower $name] [llength $records]
        lappend records [list [string range $ball 4 end] $dir $name]
    }
    set counters {}
    set counter_of {}
    set out {}
    set inputs 0
    set driven 0
    foreach rec $records {
        lassign $rec ball dir name
        set how [expr {[dict exists $pin_logic [string tolower $name]] ? [dict get $pin_logic [string tolower $name]] : {none}}]
        set kind 4
        set a 0
        set b 0
        switch -- [lindex $how 0] {
            const { lassign [list 1 [lindex $how 1]] kind a }
            counter {
                lassign $how - reg bit
                set r [expr {[dict exists $registers $reg] ? [dict get $registers $reg] : {}}]
                if {[dict exists $r step] && [dict get $r width] <= 64} {
                    set clock [input_record $record_of $records [dict get $r clock]]
                    set reset [expr {[dict get $r reset] eq "" ? 0 : [input_record $record_of $records [dict get $r reset]]}]
                    if {$clock >= 0 && $reset >= 0} {
                        if {![dict exists $counter_of $reg]} {
                            set flags [expr {([dict get $r edge] eq "fall" ? 1 : 0) |
                                ([dict get $r reset] ne "" ? 2 : 0) | ([dict get $r active] ? 4 : 0)}]
                            dict set counter_of $reg [llength $counters]
                            lappend counters [binary format ccsssw [dict get $r width] $flags $clock \
                                $reset [dict get $r step] [dict get $r value]]
                        }
                        lassign [list 2 [dict get $counter_of $reg] $bit] kind a b
                    }
                }
            }
            follow {
                set r [input_record $record_of $records [lindex $how 1]]
                if {$r >= 0} { lassign [list 3 [lindex $how 2] $r] kind a b }
            }
        }
        if {$dir eq "in" || ($dir eq "inout" && $kind == 4)} {
            set kind 0
            incr inputs
        } elseif {$kind == 4} {
            ::qs::warning "Pin \"$name\" is driven by logic the simulated board does not run: the configured device leaves it tri-stated" 115040
        } else {
            incr driven
        }
        append out [binary format a4ccs $ball $kind $a $b]
    }
    return [list "[binary format ss [llength $counters] [llength $records]][join $counters ""]$out" $inputs $driven]
}

# The record of a placed input pin, -1 for anything else: only an input can clock, reset or be
# followed.
proc ::qs::asm::input_record {record_of records name} {
    if {![dict exists $record_of $name]} { return -1 }
    set r [dict get $record_of $name]
    return [expr {[lindex $records $r 1] eq "in" ? $r : -1}]
}

proc ::qs::asm::run {} {
    set a $::qs::args
    set project [::qs::open_project [dict get $a project] [dict get $a rev] [dict get $a set]]
    set rbf [::qs::out_path $project .rbf]
    ::qs::remove_file $rbf
    ::qs::remove_file [::qs::out_path $project .asm.rpt]
    set fitted [::qs::db_read $project fit "the Fitter (quartus_fit)"]
    set device [::qs::dev::parse [dict get $fitted device]]
    if {[dict get $device idcode] eq ""} {
        ::qs::fail "Device [dict get $device name] has no JTAG IDCODE in this installation: no programming file can be made for it" 115005
    }
    set compress [::qs::is_on [::qs::assigned $project ON_CHIP_BITSTREAM_DECOMPRESSION Off]]
    set checksum_code [::qs::is_on [::qs::assigned $project USE_CHECKSUM_AS_USERCODE Off]]
    set code_text [::qs::assigned $project STRATIX_JTAG_USER_CODE FFFFFFFF]
    if {[catch {parse_user_code $code_text} user_code]} {
        ::qs::fail $user_code 115004
    }
    set generate [::qs::assigned $project GENERATE_RBF_FILE On]
    ::qs::inform "Assembler is generating device programming files" 115030
    set payload [payload $device $fitted]
    set checksum [zlib crc32 $payload]
    if {$checksum_code} { set user_code $checksum }
    set written {}
    if {[::qs::is_on $generate]} {
        set stream [expr {$compress ? [zlib deflate $payload 9] : $payload}]
        lassign [design $fitted] section inputs driven
        ::qs::inform "The bitstream drives $driven output pins as the design does and reads $inputs input pins" 115041
        set bytes [raw_bit_file [dict get $device idcode] $user_code $stream $section]
        ::qs::write_file $rbf $bytes 1
        set kind [expr {$compress ? "compressed" : "uncompressed"}]
        ::qs::inform "Wrote raw binary file [file tail $rbf]: [::qs::grouped [string length $bytes]] bytes, $kind, JTAG user code [format 0x%08X $user_code]" 115031
        lappend written [list [file tail $rbf] [string length $bytes] [string length $stream]]
    } else {
        ::qs::warning "No raw binary file was written: GENERATE_RBF_FILE is $generate" 115032
    }
    write_report $project $device $fitted $user_code $checksum $compress $checksum_code $written
}

proc ::qs::asm::write_report {project device fitted user_code checksum compress checksum_code written} {
    set on_off {Off On}
    set summary [list \
        [list "Assembler Status" "Successful - [::qs::timestamp]"] \
        [list "Revision Name" [dict get $project revision]] \
        [list "Top-level Entity Name" [dict get $fitted top]] \
        [list Family "Stratix V"] \
        [list Device [dict get $device name]]]
    set settings [list \
        [list "Use checksum as JTAG user code" [lindex $on_off $checksum_code] Off] \
        [list "JTAG user code for target device" [format 0x%08X $user_code] 0xFFFFFFFF] \
        [list "On-chip bitstream decompression" [lindex $on_off $compress] Off] \
        [list "Configuration scheme" [::qs::assigned $project STRATIXV_CONFIGURATION_SCHEME "Passive Serial"] "Passive Serial"] \
        [list "Generate Raw Binary File (.rbf) For Target Device" [::qs::assigned $project GENERATE_RBF_FILE On] Off]]
    set panels [list \
        "Legal Notice" [::qs::legal_notice] \
        "Assembler Summary" [::qs::table "Assembler Summary" {} $summary] \
        "Assembler Settings" [::qs::table "Assembler Settings" {Option Setting {Default Value}} $settings]]
    if {[llength $written] > 0} {
        lappend panels "Assembler Generated Files" [::qs::table "Assembler Generated Files" {{File Name}} \
            [lmap w $written {list [lindex $w 0]}]]
        foreach w $written {
            lassign $w name size stream
            set title "Assembler Device Options: $name"
            lappend panels $title [::qs::table $title {Option Setting} [list \
                [list Device [dict get $device name]] \
                [list "JTAG IDCODE" [format 0x%08X [dict get $device idcode]]] \
                [list "JTAG usercode" [format 0x%08X $user_code]] \
                [list Checksum [format 0x%08X $checksum]] \
                [list Compression [lindex $on_off $compress]] \
                [list "Bit stream bytes" [::qs::grouped $stream]] \
                [list "File bytes" [::qs::grouped $size]]]]
        }
    }
    ::qs::inform "Writing report [dict get $project out].asm.rpt" 21005
    lappend panels "Assembler Messages" [::qs::messages_panel "Assembler Messages"]
    ::qs::write_report asm [::qs::out_path $project .asm.rpt] [::qs::report Assembler $project $panels]
}
